import { describe, expect, it } from 'vitest';
import { checkSaveTargetPath, NON_CANONICAL_PATH_MESSAGE, parseFileOperation, RELATIVE_PATH_MESSAGE } from './fileOperations';

describe('file operation requests', () => {
  it.each([
    [{ file: { op: 'save' } }, 'save'],
    [{ file: { op: 'open', path: '/a.kelvaris', document: {}, templateConflicts: 'local' } }, 'open'],
    [{ file: { op: 'save-templates', ids: ['A-1', 'b_2'] } }, 'save-templates'],
  ])('recognises %j', (body, op) => {
    expect(parseFileOperation(body)?.op).toBe(op);
  });

  it.each([
    ['an extra key inside', { file: { op: 'save', x: 1 } }],
    ['an extra key outside', { file: { op: 'save' }, actions: [] }],
    ['an empty path', { file: { op: 'open', path: '', document: {} } }],
    ['no ids', { file: { op: 'save-templates', ids: [] } }],
    ['an id with a slash', { file: { op: 'save-templates', ids: ['a/b'] } }],
    ['an unknown file operation', { file: { op: 'delete' } }],
    ['a plan', { actions: [{ op: 'project.status' }] }],
  ])('treats a body with %s as a plan', (_name, body) => {
    expect(parseFileOperation(body)).toBeUndefined();
  });
});

describe('save target paths', () => {
  it.each(['/home/user/project.kelvaris', '/a', '/with space/ünïcode.json', '/dots.in.name/..hidden'])('accepts %s', (path) => {
    expect(() => checkSaveTargetPath(path)).not.toThrow();
  });

  it.each([
    ['project.kelvaris', RELATIVE_PATH_MESSAGE],
    ['./project.kelvaris', RELATIVE_PATH_MESSAGE],
    ['~/project.kelvaris', RELATIVE_PATH_MESSAGE],
    ['/home/user/../other/project.kelvaris', NON_CANONICAL_PATH_MESSAGE],
    ['/home/./project.kelvaris', NON_CANONICAL_PATH_MESSAGE],
    ['/home//project.kelvaris', NON_CANONICAL_PATH_MESSAGE],
    ['/home/folder/', NON_CANONICAL_PATH_MESSAGE],
    ['/', NON_CANONICAL_PATH_MESSAGE],
    ['/home/a\u0000b', NON_CANONICAL_PATH_MESSAGE],
    ['/home/line\nbreak', NON_CANONICAL_PATH_MESSAGE],
  ])('refuses %j', (path, message) => {
    expect(() => checkSaveTargetPath(path)).toThrow(message);
  });
});
