// The editor root's answers to its panels, menus and header, made once per window.
import { locationKey } from '../../editing/locations';
import type { NodeDefinition } from '../../model/records';
import type { CanvasMenuRequest } from '../state/rootState';
import { createInspectorAnswers, type InspectorAnswers } from './panelAnswers';
import type { EditorController } from './useEditorController';

export interface PanelCallbacks {
  /** Every edit of the project name is its own undo step. */
  renameProject(name: string): void;
  /** The canvas menu adds at its point, and only on the canvas it was opened on. */
  addFromMenu(menu: CanvasMenuRequest, definition: NodeDefinition): void;
  closePanel(): void;
  closeInspector(): void;
  closeCanvasMenu(): void;
  inspector: InspectorAnswers;
}

export function createPanelCallbacks({ core, adding, selection }: EditorController): PanelCallbacks {
  return {
    renameProject(name) {
      core.updateProject((project) => (project.name === name ? project : { ...project, name }));
    },
    addFromMenu(menu, definition) {
      const { active } = core.derived();
      if (active && locationKey(active) === locationKey(menu.location)) adding.addNode(definition, menu.position);
    },
    closePanel() {
      core.setView({ panel: null });
    },
    closeInspector() {
      if (core.runtime.compact) core.setView({ panel: null });
      else core.setView({ inspectorVisible: false });
    },
    closeCanvasMenu() {
      core.set({ canvasMenu: null });
    },
    inspector: createInspectorAnswers(core, selection),
  };
}
