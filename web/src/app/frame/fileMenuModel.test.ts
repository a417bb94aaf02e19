import { beforeEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../../i18n';
import { project } from '../../model/fixtures.testing';
import { fileMenuCommands, fileMenuRows, recentMenuEntries, type FileCommandId } from './fileMenuModel';

beforeEach(() => setLanguage('en'));

const all = new Set<FileCommandId>(fileMenuCommands.map((command) => command.id));
const ids = (rows: ReturnType<typeof fileMenuRows>) => rows.map((row) => row.command.id);

describe('fileMenuRows', () => {
  it('lists the recent row only on the desktop with a recent list', () => {
    const input = { commands: all, canSave: true, canExportPng: true };
    expect(ids(fileMenuRows({ ...input, desktop: true, hasRecent: true }))).toContain('recent');
    expect(ids(fileMenuRows({ ...input, desktop: false, hasRecent: true }))).not.toContain('recent');
    expect(ids(fileMenuRows({ ...input, desktop: true, hasRecent: false }))).not.toContain('recent');
  });
});

describe('recentMenuEntries', () => {
  it('names entries, falls back for empty names and describes cloud entries', () => {
    const entries = recentMenuEntries(
      [
        { kind: 'cloud', target: 'p-1', name: '', openedAt: 2 },
        { kind: 'local', target: '\\\\?\\C:\\work\\a.kelvaris', name: 'A', openedAt: 1 },
      ],
      { project: project({ name: 'Draft' }), dirty: true, removedInputEdges: 2 },
    );
    expect(entries.map(({ id, label, description }) => [id, label, description])).toEqual([
      ['recover-draft', 'Recover unsaved draft', 'Draft'],
      ['cloud:p-1', 'Untitled project', 'Cloud project'],
      ['local:\\\\?\\C:\\work\\a.kelvaris', 'A', 'C:\\work\\a.kelvaris'],
    ]);
  });
});
