// Builds the editor root's store and command objects once per window.
import { useState } from 'react';
import { defaultEnvironment } from '../actions/environment';
import { createProjectActions, type ProjectActions } from '../actions/projectActions';
import type { CanvasViewCallbacks } from '../../canvas/view';
import { loadWireArrowPreference } from '../../files/wireArrowPreference';
import { initialWorkspace } from '../../files/workspaceDraft';
import { switchFullscreen } from '../layout';
import { createRootState, type RootState } from '../state/rootState';
import { createRuntime } from '../state/runtime';
import { createStore, useStore } from '../state/store';
import { initialViewState } from '../state/viewState';
import { restoredDraft, type DraftRecord } from '../state/useEditorEffects';
import { createCanvasCallbacks, createCanvasMenus, type CanvasMenus } from './canvasCallbacks';
import { EMPTY_CATALOG, type LibraryCatalog } from '../../library';
import { panelCatalogFor } from './catalog';
import { createEditorCommands } from './editorCommands';
import { createEditorCore, type EditorCore, type EditorEnvironment } from './editorCore';
import { createFileCommands, type FileActionHooks, type FileCommands } from './fileCommands';
import { createEditorLibrary, type EditorLibrary } from './libraryCommands';
import { createNodeAdding, type NodeAdding } from './nodeAdding';
import { createSelectionCommands, type SelectionCommands } from './selectionCommands';
import type { EditorCommands } from './shortcuts';
import { createCloudSession, type CloudSessionControl } from '../cloud/cloudSession';

export interface EditorController {
  core: EditorCore;
  adding: NodeAdding;
  selection: SelectionCommands;
  menus: CanvasMenus;
  files: FileCommands;
  commands: EditorCommands;
  callbacks: CanvasViewCallbacks;
  /** The library panel's catalog: what the panel, the canvas menu and dot insertion offer. */
  catalog(): LibraryCatalog;
}

/** The file action bodies, or a function that makes them for the controller's core. */
export type FileActionSource = FileActionHooks | ((core: EditorCore) => FileActionHooks);

export function createEditorController(
  state: RootState,
  compact: boolean,
  hooks: FileActionSource = {},
  environment: EditorEnvironment = { switchFullscreen },
  libraryCatalog: () => LibraryCatalog = () => EMPTY_CATALOG,
): EditorController {
  const core = createEditorCore(createStore(state), environment, createRuntime(compact));
  const catalog = () => panelCatalogFor(core.get().document.project, libraryCatalog());
  const adding = createNodeAdding(core);
  const selection = createSelectionCommands(core, adding);
  const menus = createCanvasMenus(core);
  const files = createFileCommands(core, typeof hooks === 'function' ? hooks(core) : hooks);
  return {
    core,
    adding,
    selection,
    menus,
    files,
    commands: createEditorCommands(core, selection, files),
    callbacks: createCanvasCallbacks(core, adding, selection, menus, catalog),
    catalog,
  };
}

export interface WindowEditor {
  controller: EditorController;
  actions: ProjectActions;
  library: EditorLibrary;
  cloud: CloudSessionControl;
  /** The draft storage held at start, when the editor opened it unchanged. */
  startDraft: DraftRecord | undefined;
}

function createWindowEditor(compact: boolean): WindowEditor {
  const workspace = initialWorkspace();
  const start = createRootState(workspace, initialViewState(compact, loadWireArrowPreference()));
  let actions: ProjectActions | undefined;
  let library: EditorLibrary | undefined;
  let cloud: CloudSessionControl | undefined;
  const controller = createEditorController(
    start,
    compact,
    (core) => {
      actions = createProjectActions(core, {
        ...defaultEnvironment(core),
        resolveTemplateConflicts: (project) => library!.resolveTemplateConflicts(project),
        cloud: {
          saveProject: (session, project, current) => cloud!.access.saveProject(session, project, current),
          openRecent: (session, id) => cloud!.access.openRecent(session, id),
          openDialog: (view) => cloud!.access.openDialog(view),
        },
      });
      return {
        ...actions.hooks,
        newProjectBase: (project) => library!.newProjectBase(project),
        async signOut() {
          const { session } = core.get();
          if (session) await cloud!.signOut(session);
        },
      };
    },
    undefined,
    () => library!.active().getState().catalog,
  );
  library = createEditorLibrary(controller.core, controller.adding, { panelCatalog: controller.catalog });
  cloud = createCloudSession(controller.core, library, workspace);
  return { controller, actions: actions!, library, cloud, startDraft: restoredDraft(start, workspace) };
}

/** The controller and project actions of this window, and the record to draw from. */
export function useEditorController(compact: boolean): WindowEditor & { state: RootState } {
  const [editor] = useState(() => createWindowEditor(compact));
  editor.controller.core.runtime.compact = compact;
  const state = useStore(editor.controller.core.store);
  return { ...editor, state };
}
