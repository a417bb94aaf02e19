import { describe, expect, it } from 'vitest';
import { project, task } from '../../model/fixtures.testing';
import { applyUpdate, createDocumentState, isDocumentDirty, markSaved, stepDocument } from './documentState';

const rename = (name: string) => (p: ReturnType<typeof project>) => ({ ...p, name });

describe('document state', () => {
  it('starts clean, or unsaved for a dirty start', () => {
    expect(isDocumentDirty(createDocumentState(project()))).toBe(false);
    expect(isDocumentDirty(createDocumentState(project(), true))).toBe(true);
  });

  it('ignores an update that returns the same project', () => {
    const document = createDocumentState(project());
    expect(applyUpdate(document, (p) => p)).toBe(document);
  });

  it('changes the view without an undo step or the unsaved mark', () => {
    const document = createDocumentState(project({ nodes: [task('a')] }));
    const next = applyUpdate(document, (p) => ({ ...p, viewport: { x: 1, y: 2, zoom: 1 } }), false);
    expect(next.project.viewport).toEqual({ x: 1, y: 2, zoom: 1 });
    expect(next.history).toBe(document.history);
    expect(isDocumentDirty(next)).toBe(false);
  });

  it('merges edits of one gesture into one undo step', () => {
    const gesture = {};
    let document = createDocumentState(project({ name: 'start' }));
    for (const name of ['a', 'b', 'c']) document = applyUpdate(document, rename(name), true, gesture);
    document = applyUpdate(document, rename('d'));
    expect(document.history.undo).toHaveLength(2);
    document = stepDocument(stepDocument(document, 'undo'), 'undo');
    expect(document.project.name).toBe('start');
  });

  it('is clean again after undoing back to the saved revision and unsaved after redoing', () => {
    let document = applyUpdate(createDocumentState(project()), rename('saved'));
    document = markSaved(document, document.history.revision);
    document = applyUpdate(document, rename('later'));
    expect(isDocumentDirty(document)).toBe(true);
    document = stepDocument(document, 'undo');
    expect(isDocumentDirty(document)).toBe(false);
    document = stepDocument(document, 'redo');
    expect(isDocumentDirty(document)).toBe(true);
  });

  it('stays unsaved when an edit lands while a save runs', () => {
    let document = createDocumentState(project());
    document = applyUpdate(document, rename('before save'));
    const savingRevision = document.history.revision;
    document = applyUpdate(document, rename('during save'));
    document = markSaved(document, savingRevision);
    expect(isDocumentDirty(document)).toBe(true);
  });

  it('keeps the document when a stack is empty', () => {
    const document = createDocumentState(project());
    expect(stepDocument(document, 'undo')).toBe(document);
  });
});
