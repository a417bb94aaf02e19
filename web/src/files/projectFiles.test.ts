// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../i18n';
import { project } from '../model/fixtures.testing';
import { serializeProject } from '../model/write';
import {
  pickProjectFile,
  writeProjectFile,
  writeProjectFileAs,
  writeToFileHandle,
  type ProjectFileTarget,
} from './projectFiles';
import { domError, fakeFileHandle, installPicker, removePickers, watchDownloads } from './projectFiles.testing';

const host = vi.hoisted(() => ({ desktop: false, invoke: vi.fn() }));
vi.mock('../host', () => ({
  get isDesktop() {
    return host.desktop;
  },
  invokeCommand: (...args: unknown[]) => host.invoke(...args),
}));

const PROJECT_TYPE = { description: 'Kelvaris projects', accept: { 'application/json': ['.kelvaris', '.json'] } };

let downloads: ReturnType<typeof watchDownloads>;

beforeEach(() => {
  host.desktop = false;
  host.invoke.mockReset();
  downloads = watchDownloads();
});

afterEach(() => {
  removePickers();
  downloads.restore();
  setLanguage('en');
});

describe('on the desktop', () => {
  beforeEach(() => {
    host.desktop = true;
  });

  it('opens through the host dialog in the interface language', async () => {
    host.invoke.mockResolvedValueOnce({ path: '/home/a/x.kelvaris', contents: '{"a":1}' });
    setLanguage('zh-CN');
    await expect(pickProjectFile()).resolves.toEqual({
      contents: '{"a":1}',
      target: { kind: 'desktop', path: '/home/a/x.kelvaris' },
    });
    expect(host.invoke).toHaveBeenCalledWith('open_project', { language: 'zh-CN' });
  });

  it('answers null when the dialog is cancelled and passes host errors on as they are', async () => {
    host.invoke.mockResolvedValueOnce(null);
    await expect(pickProjectFile()).resolves.toBeNull();
    host.invoke.mockRejectedValueOnce('无法读取项目文件：Permission denied (os error 13)');
    await expect(pickProjectFile()).rejects.toBe('无法读取项目文件：Permission denied (os error 13)');
  });

  it('saves the pretty text over the target path', async () => {
    const doc = project({ name: 'Plan' });
    host.invoke.mockResolvedValueOnce(null);
    await writeProjectFile({ kind: 'desktop', path: '/p/plan.kelvaris' }, doc);
    const contents = serializeProject(doc, true);
    expect(contents).toContain('\n  "format"');
    expect(contents.endsWith('\n')).toBe(false);
    expect(host.invoke).toHaveBeenCalledWith('save_project', { path: '/p/plan.kelvaris', contents });
  });

  it('rethrows a failed save with the host text unchanged', async () => {
    host.invoke.mockRejectedValueOnce('原项目路径不是可写文件。');
    await expect(writeProjectFile({ kind: 'desktop', path: '/p/x.kelvaris' }, project())).rejects.toBe(
      '原项目路径不是可写文件。',
    );
  });

  it.each([
    ['a path', '/home/a/Flow_1.kelvaris', { kind: 'desktop', path: '/home/a/Flow_1.kelvaris' }],
    ['nothing', null, null],
  ])('saves as through the host dialog, which answers %s', async (_label, answer, expected) => {
    host.invoke.mockResolvedValueOnce(answer);
    const doc = project({ name: 'Flow/1' });
    await expect(writeProjectFileAs(doc)).resolves.toEqual(expected);
    expect(host.invoke).toHaveBeenCalledWith('save_project_as', {
      contents: serializeProject(doc, true),
      filename: 'Flow_1.kelvaris',
      language: 'en',
    });
    expect(downloads.downloads).toEqual([]);
  });
});

describe('opening in a browser', () => {
  it('asks for the file input when there is no open picker', async () => {
    await expect(pickProjectFile()).resolves.toBe('file-input');
  });

  it('reads the picked file as UTF-8 and keeps its handle', async () => {
    const file = fakeFileHandle('{"name":"Überblick ✓"}');
    const picker = installPicker('showOpenFilePicker', async () => [file.handle]);
    await expect(pickProjectFile()).resolves.toEqual({
      contents: '{"name":"Überblick ✓"}',
      target: { kind: 'browser', handle: file.handle },
    });
    expect(picker).toHaveBeenCalledWith({ types: [PROJECT_TYPE] });
  });

  it.each([
    ['a cancelled picker', async () => Promise.reject(domError('AbortError')), null],
    ['a refused picker', async () => Promise.reject(domError('SecurityError')), 'file-input'],
    ['an empty choice', async () => [], null],
  ])('answers %s', async (_label, impl, expected) => {
    installPicker('showOpenFilePicker', impl);
    await expect(pickProjectFile()).resolves.toBe(expected);
  });

  it.each([domError('NotAllowedError'), new Error('AbortError lookalike')])('rethrows other picker errors', async (error) => {
    installPicker('showOpenFilePicker', async () => Promise.reject(error));
    await expect(pickProjectFile()).rejects.toBe(error);
  });
});

describe('writeToFileHandle', () => {
  it('commits the text when the stream closes', async () => {
    const file = fakeFileHandle('old');
    await writeToFileHandle(file.handle, 'new text');
    expect(file.contents()).toBe('new text');
    expect(file.aborted()).toBe(false);
  });

  const writeFailed = new Error('disk full');
  const closeFailed = domError('QuotaExceededError');
  it.each([
    ['writing', { write: writeFailed }, writeFailed],
    ['closing', { close: closeFailed }, closeFailed],
    ['writing, and the abort too', { write: writeFailed, abort: new Error('abort failed') }, writeFailed],
  ])('aborts and rethrows the first error when %s fails', async (_label, failures, expected) => {
    const file = fakeFileHandle('old', failures);
    await expect(writeToFileHandle(file.handle, 'new')).rejects.toBe(expected);
    expect(file.aborted()).toBe(true);
    expect(file.contents()).toBe('old');
  });
});

describe('saving in a browser', () => {
  it('writes a browser target through its handle', async () => {
    const file = fakeFileHandle('old');
    const doc = project({ name: 'Handle' });
    await writeProjectFile({ kind: 'browser', handle: file.handle }, doc);
    expect(file.contents()).toBe(serializeProject(doc, true));
  });

  it('refuses a read-only target with the Save as advice and writes nothing', async () => {
    const target: ProjectFileTarget = { kind: 'read-only', name: 'copy.kelvaris' };
    await expect(writeProjectFile(target, project())).rejects.toThrow(
      'Use Save as to save a copy of “copy.kelvaris” in this browser.',
    );
    expect(host.invoke).not.toHaveBeenCalled();
    expect(downloads.downloads).toEqual([]);
  });

  it('saves as through the save picker and answers a browser target', async () => {
    const file = fakeFileHandle();
    const picker = installPicker('showSaveFilePicker', async () => file.handle);
    const doc = project({ name: 'Route: A?' });
    await expect(writeProjectFileAs(doc)).resolves.toEqual({ kind: 'browser', handle: file.handle });
    expect(picker).toHaveBeenCalledWith({ suggestedName: 'Route_ A_.kelvaris', types: [PROJECT_TYPE] });
    expect(file.contents()).toBe(serializeProject(doc, true));
    expect(downloads.downloads).toEqual([]);
  });

  it('answers null when the save picker is cancelled', async () => {
    installPicker('showSaveFilePicker', async () => Promise.reject(domError('AbortError')));
    await expect(writeProjectFileAs(project())).resolves.toBeNull();
    expect(downloads.downloads).toEqual([]);
  });

  it.each([
    ['there is no save picker', undefined],
    ['the save picker is refused', async () => Promise.reject(domError('SecurityError'))],
  ])('downloads a read-only copy when %s', async (_label, impl) => {
    if (impl) installPicker('showSaveFilePicker', impl);
    const doc = project({ name: ' . . ' });
    await expect(writeProjectFileAs(doc)).resolves.toEqual({ kind: 'read-only', name: 'Untitled project.kelvaris' });
    const [download] = downloads.downloads;
    expect(download?.name).toBe('Untitled project.kelvaris');
    expect(download?.blob?.type).toBe('application/json;charset=utf-8');
    expect(await download?.blob?.text()).toBe(serializeProject(doc, true));
  });

  it('rethrows other save picker errors without downloading', async () => {
    const error = new TypeError('bad options');
    installPicker('showSaveFilePicker', async () => Promise.reject(error));
    await expect(writeProjectFileAs(project())).rejects.toBe(error);
    expect(downloads.downloads).toEqual([]);
  });

  it('does not write a project the writer refuses', async () => {
    const file = fakeFileHandle('kept');
    installPicker('showSaveFilePicker', async () => file.handle);
    const broken = project({ name: 42 as unknown as string });
    await expect(writeProjectFileAs(broken)).rejects.toBeDefined();
    await expect(writeProjectFile({ kind: 'browser', handle: file.handle }, broken)).rejects.toBeDefined();
    expect(file.contents()).toBe('kept');
  });
});
