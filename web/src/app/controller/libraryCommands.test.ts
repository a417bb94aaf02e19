// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { createLibraryController, type LibraryStore } from '../../library';
import { localStorageLibraryStore } from '../../library/stores/localStorageStore';
import { memoryStorage } from '../../library/stores/memoryStorage.testing';
import { nodeText, preset } from '../../library/library.testing';
import { project, task } from '../../model/fixtures.testing';
import type { ProjectDocument } from '../../model/records';
import { createEditorLibrary } from './libraryCommands';
import { controllerFor } from './controller.testing';

beforeEach(() => setLanguage('en'));

async function editorWithLibrary(start: ProjectDocument, files: Record<string, string> = {}, source: '已打开' | '示例项目' = '已打开') {
  const store: LibraryStore = localStorageLibraryStore(memoryStorage());
  for (const [path, contents] of Object.entries(files)) {
    if (path.includes('/')) await store.edit({ action: 'folder', path: path.slice(0, path.lastIndexOf('/')) });
    await store.edit({ action: 'write', path, contents });
  }
  const local = createLibraryController({ openStore: async () => store });
  const controller = controllerFor(start, { source });
  const library = createEditorLibrary(controller.core, controller.adding, { local, panelCatalog: controller.catalog });
  return { store, local, controller, core: controller.core, library };
}

const templateIds = (p: ProjectDocument) => p.templates.map((t) => t.id);

describe('the editor and its library', () => {
  it('saves presets against a fresh scan and says how many it wrote', async () => {
    const own = project({ templates: [preset('a', 'A'), preset('b', 'B')] });
    const { store, local, core, library } = await editorWithLibrary(own, { 'a.json': nodeText('a', 'A') });
    library.start();
    await local.snapshot();
    expect(await library.savePresets(['a', 'b'])).toBe(1);
    expect(core.get().notification?.message).toBe('Saved 1 presets to the node library');
    expect((await store.scan()).files.map((f) => f.path).sort()).toEqual(['a.json', 'b.json']);
    expect(local.getState().catalog.entries.slice(10).map((e) => e.definition.id)).toEqual(['a', 'b']);
  });

  it('reloads into the project as one undo step, following only untouched copies', async () => {
    const { store, local, core, library } = await editorWithLibrary(project({ nodes: [task('n')] }), { 'a.json': nodeText('a', 'A') });
    library.start();
    await local.snapshot();
    core.updateProject((p) => ({ ...p, templates: [preset('a', 'A')] }));
    await store.edit({ action: 'replace', path: 'a.json', destination: 'a.json', contents: nodeText('a', 'A', { color: '#ee8ba4' }) });
    await store.edit({ action: 'write', path: 'new.json', contents: nodeText('new', 'New') });
    const revision = core.get().document.history.revision;
    library.panel.onReload();
    await vi.waitFor(() => expect(templateIds(core.get().document.project)).toEqual(['a', 'new']), { timeout: 30_000 });
    expect(core.get().document.project.templates[0].color).toBe('#ee8ba4');
    expect(core.get().document.history.revision).toBe(revision + 1);
  });

  it('merges the library into the sample project once, without an undo step', async () => {
    const { local, core, library } = await editorWithLibrary(project(), { 'a.json': nodeText('a', 'A') }, '示例项目');
    library.start();
    await local.snapshot();
    expect(templateIds(core.get().document.project)).toEqual(['a']);
    expect(core.derived().canUndo).toBe(false);
  });

  it('starts a new project with the local library and files a new preset into a folder', async () => {
    const { local, core, library } = await editorWithLibrary(project({ customColors: ['#123456'] }), { 'Tools/t.json': nodeText('t', 'Tool') });
    library.start();
    const merged = await library.newProjectBase(project({ customColors: ['#123456'] }));
    expect(templateIds(merged)).toEqual(['t']);
    expect(merged.libraryGroups.map((g) => g.path)).toEqual(['Tools']);
    await local.snapshot();

    await library.panel.onCreateTemplate('Made', 'Tools/Sub');
    const made = core.get().document.project;
    expect(made.templates.at(-1)!.title).toBe('Made');
    expect(made.libraryGroups.map((g) => g.path)).toEqual(['Tools', 'Tools/Sub']);
    expect(() => library.panel.onCreateTemplate('made ', '')).toThrow('节点库中已有同名节点，请使用其他名称。');
  });

  it('asks about conflicting presets on opening and applies the answer', async () => {
    const opened = project({ templates: [preset('p', 'P')], nodes: [task('n', { title: 'P', templateId: 'p' })] });
    const { library, core } = await editorWithLibrary(project(), { 'p.json': nodeText('p', 'P', { color: '#ee8ba4' }) });
    for (const [choice, expected] of [
      [null, null],
      ['project', '#6edec4'],
      ['local', '#ee8ba4'],
    ] as const) {
      const pending = library.resolveTemplateConflicts(opened);
      await vi.waitFor(() => expect(core.get().presetPrompt).not.toBeNull(), { timeout: 30_000 });
      expect(core.get().presetPrompt!.conflicts.map((c) => c.embedded.id)).toEqual(['p']);
      core.get().presetPrompt!.choose(choice);
      const resolved = await pending;
      expect(core.get().presetPrompt).toBeNull();
      expect(resolved?.project.templates[0].color ?? null).toBe(expected);
      if (choice === 'local') expect(resolved?.removedEdges).toBe(0);
    }
    // No conflict, no question.
    expect(await library.resolveTemplateConflicts(project({ templates: [preset('q', 'Q')] }))).toMatchObject({ project: { templates: [{ id: 'q' }] } });
  });
});
