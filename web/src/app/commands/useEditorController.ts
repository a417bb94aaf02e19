// Builds the editor root's store and command objects once per window.
import { useState } from 'react';
import type { CanvasViewCallbacks } from '../../canvas/view';
import { loadWireArrowPreference } from '../../files/wireArrowPreference';
import { initialWorkspace } from '../../files/workspaceDraft';
import { switchFullscreen } from '../layout';
import { createRootState, type RootState } from '../state/rootState';
import { createRuntime } from '../state/runtime';
import { createStore, useStore } from '../state/store';
import { initialViewState } from '../state/viewState';
import { createCanvasCallbacks, createCanvasMenus, type CanvasMenus } from './canvasCallbacks';
import { builtinCatalog, projectCatalog, type CatalogEntry } from './catalog';
import { createEditorCommands } from './editorCommands';
import { createEditorCore, type EditorCore, type EditorEnvironment } from './editorCore';
import { createFileCommands, type FileActionHooks, type FileCommands } from './fileCommands';
import { createNodeAdding, type NodeAdding } from './nodeAdding';
import { createSelectionCommands, type SelectionCommands } from './selectionCommands';
import type { EditorCommands } from './shortcuts';

export interface EditorController {
  core: EditorCore;
  adding: NodeAdding;
  selection: SelectionCommands;
  menus: CanvasMenus;
  files: FileCommands;
  commands: EditorCommands;
  callbacks: CanvasViewCallbacks;
  /** What the canvas menu and dot insertion offer. */
  catalog(): CatalogEntry[];
}

export function createEditorController(
  state: RootState,
  compact: boolean,
  hooks: FileActionHooks = {},
  environment: EditorEnvironment = { switchFullscreen },
): EditorController {
  const core = createEditorCore(createStore(state), environment, createRuntime(compact));
  const catalog = () => [...builtinCatalog(), ...projectCatalog(core.get().document.project)];
  const adding = createNodeAdding(core);
  const selection = createSelectionCommands(core, adding);
  const menus = createCanvasMenus(core);
  const files = createFileCommands(core, hooks);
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

/** The controller of this window and the record to draw from. */
export function useEditorController(compact: boolean): { controller: EditorController; state: RootState } {
  const [controller] = useState(() =>
    createEditorController(createRootState(initialWorkspace(), initialViewState(compact, loadWireArrowPreference())), compact),
  );
  controller.core.runtime.compact = compact;
  const state = useStore(controller.core.store);
  return { controller, state };
}
