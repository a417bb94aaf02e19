import { expect, it, vi } from 'vitest';

it('stops at load with the file path and the reader message when a built-in is broken', async () => {
  vi.resetModules();
  vi.doMock('./builtins', async (importOriginal) => {
    const actual = await importOriginal<typeof import('./builtins')>();
    const [first] = actual.builtinLibrary.files;
    const broken = { ...first, definition: { ...first.definition, format: 'other' } };
    return { ...actual, builtinLibrary: { folders: actual.builtinLibrary.folders, files: [broken] } };
  });
  await expect(import('./systemDefinitions')).rejects.toThrow('src/Nodes/Basic/01-source.json · 文件不是 Kelvaris 节点。');
  vi.doUnmock('./builtins');
});
