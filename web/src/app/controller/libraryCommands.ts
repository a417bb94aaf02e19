// The editor's side of the node library: the local and cloud controllers,
// the panel's answers, saving presets, reloading, library drops on the
// canvas, the conflict prompt on opening and the library in new projects.
import type { DragEvent } from 'react';
import { translate } from '../../i18n';
import {
  createLibraryController,
  createLibraryGroupAt,
  hasLibraryDragData,
  listTemplateConflicts,
  mergeLibraryIntoProject,
  moveTemplatesToFolder,
  openLibraryStore,
  planTemplateSave,
  readLibraryDragPaths,
  removeLibraryGroup,
  replaceConflictingTemplates,
  type LibraryCatalog,
  type LibraryController,
  type LibraryPanelProps,
} from '../../library';
import { DEFAULT_CUSTOM_NODE } from '../../model/factories';
import { createId } from '../../model/ids';
import type { ProjectDocument, TaskNode, Template } from '../../model/records';
import { removeTemplates } from '../../model/templates';
import type { ResolvedProject } from '../actions/environment';
import type { PresetPrompt } from '../state/rootState';
import { definitionsAt } from './catalog';
import type { EditorCore } from './editorCore';
import { runFileOperation } from './fileOperation';
import type { NodeAdding } from './nodeAdding';
import { addProjectTemplate as addPreset } from './presets';

/** The panel's properties that come from the editor (the drawer state and close are the layout's). */
export type LibraryPanelAnswers = Omit<LibraryPanelProps, 'open' | 'onClose' | 'catalog' | 'error' | 'saveDisabled' | 'view'>;

export interface EditorLibrary {
  local: LibraryController;
  cloud: LibraryController;
  /** The cloud controller while a cloud project is open, else the local one. */
  active(): LibraryController;
  panel: LibraryPanelAnswers;
  savePresets(ids: Iterable<string>): Promise<number>;
  /** A preset joins the project, filed in a folder, and the node it was made from links to it. Throws when refused. */
  addProjectTemplate(definition: Template, folder?: string, node?: TaskNode): void;
  /** The conflict prompt against a library (the local one unless given); null when the user cancels. */
  resolveTemplateConflicts(project: ProjectDocument, against?: LibraryController): Promise<ResolvedProject | null>;
  /** The local library's definitions after a reload, or of its last snapshot when the reload fails. */
  reloadedLocalDefinitions(): Promise<Template[]>;
  newProjectBase(empty: ProjectDocument): Promise<ProjectDocument>;
  /** Starts the local controller and, in a browser, merges the library into the sample project once. */
  start(): void;
  workspaceDragOver(event: DragEvent<HTMLElement>): void;
  workspaceDrop(event: DragEvent<HTMLElement>): void;
}

export interface EditorLibraryOptions {
  local?: LibraryController;
  cloud?: LibraryController;
  /** The library panel's catalog of the moment. */
  panelCatalog(): LibraryCatalog;
}

export function createEditorLibrary(core: EditorCore, adding: NodeAdding, options: EditorLibraryOptions): EditorLibrary {
  const local = options.local ?? createLibraryController({ openStore: openLibraryStore });
  const cloud = options.cloud ?? createLibraryController();
  const active = () => (core.get().cloudProject ? cloud : local);
  const project = () => core.get().document.project;

  const underFileOperation = (work: () => Promise<void>) => runFileOperation(core, work);

  /** Installs the templates and groups an edit of the project library gives; a refusal becomes a notification. */
  const editProjectLibrary = (edit: (current: ProjectDocument) => ProjectDocument) => {
    let next: ProjectDocument;
    try {
      next = edit(project());
    } catch (error) {
      core.reportError(error);
      return;
    }
    if (next === project()) return;
    core.updateProject((current) => ({ ...current, templates: next.templates, libraryGroups: next.libraryGroups }));
  };

  const savePresets = async (ids: Iterable<string>): Promise<number> => {
    const chosen = new Set(ids);
    let count = 0;
    await active().change((catalog) => {
      const edits = planTemplateSave(project(), chosen, catalog);
      count = edits.filter((edit) => edit.action === 'write' || edit.action === 'replace').length;
      return edits;
    });
    if (count > 0) core.notify({ message: translate('已保存 {0} 个预定义节点到节点库', count) });
    return count;
  };

  const reloadedDefinitions = async (controller: LibraryController): Promise<Template[]> => {
    const catalog = await controller.reload().catch(() => controller.snapshot());
    return catalog?.entries.map((entry) => entry.definition) ?? [];
  };
  const reloadedLocalDefinitions = () => reloadedDefinitions(local);

  const addProjectTemplate: EditorLibrary['addProjectTemplate'] = (definition, folder, node) => addPreset(core, definition, folder, node);

  const askAboutConflicts = (conflicts: PresetPrompt['conflicts']) =>
    new Promise<'project' | 'local' | null>((resolve) => {
      core.set({
        presetPrompt: {
          conflicts,
          choose(choice) {
            core.set({ presetPrompt: null });
            resolve(choice);
          },
        },
      });
    });

  let started = false;
  let sampleMerged = false;
  const mergeIntoSample = () => {
    const { catalog, ready } = local.getState();
    if (!ready || sampleMerged) return;
    sampleMerged = true;
    const state = core.get();
    if (state.mount !== 0 || state.fileState !== '示例项目') return;
    core.updateProject((current) => mergeLibraryIntoProject(current, catalog), false);
  };

  return {
    local,
    cloud,
    active,
    savePresets,
    addProjectTemplate,
    reloadedLocalDefinitions,
    panel: {
      onViewChange: (view) => core.setView({ library: view }),
      onAdd: (definition) => adding.addNode(definition),
      onSave: (ids) => void underFileOperation(async () => void (await savePresets(ids))),
      onRemove: (ids) => core.updateProject((current) => removeTemplates(current, ids)),
      onCreateGroup: (path) => editProjectLibrary((current) => createLibraryGroupAt(current, path)),
      onRemoveGroup: (folder) => editProjectLibrary((current) => removeLibraryGroup(current, folder)),
      onCreateTemplate: (title, folder) => addProjectTemplate({ ...DEFAULT_CUSTOM_NODE, title, id: createId('template') }, folder),
      onMoveTemplate(paths, folder) {
        const ids = definitionsAt(options.panelCatalog(), paths).map((definition) => definition.id);
        editProjectLibrary((current) => moveTemplatesToFolder(current, ids, folder));
      },
      onReload: () =>
        void underFileOperation(async () => {
          const controller = active();
          const previous = controller.getState().catalog;
          const next = await controller.reload();
          core.updateProject((current) => mergeLibraryIntoProject(current, next, previous));
        }),
    },
    async resolveTemplateConflicts(opened, against = local) {
      if (opened.templates.length === 0) return { project: opened };
      const conflicts = listTemplateConflicts(opened, await reloadedDefinitions(against));
      if (conflicts.length === 0) return { project: opened };
      const choice = await askAboutConflicts(conflicts);
      if (choice === null) return null;
      if (choice === 'project') return { project: opened };
      return replaceConflictingTemplates(opened, conflicts);
    },
    async newProjectBase(empty) {
      const catalog = (await local.snapshot()) ?? local.getState().catalog;
      return mergeLibraryIntoProject(empty, catalog);
    },
    start() {
      if (started) return;
      started = true;
      local.subscribe(mergeIntoSample);
      local.start();
    },
    workspaceDragOver(event) {
      if (!hasLibraryDragData(event.dataTransfer) || !adding.libraryDropPoint(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    },
    workspaceDrop(event) {
      const point = adding.libraryDropPoint(event);
      if (!point || !hasLibraryDragData(event.dataTransfer)) return;
      event.preventDefault();
      adding.dropDefinitions(definitionsAt(options.panelCatalog(), readLibraryDragPaths(event.dataTransfer)), point);
    },
  };
}
