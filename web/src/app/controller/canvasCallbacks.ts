// The editor root's answers to the canvas's reports.
import type { MouseEvent as ReactMouseEvent } from 'react';
import type { CanvasViewCallbacks } from '../../canvas/view';
import { menuAnchorFromEvent, type PointAnchor } from '../../ui';
import { toggleCollapsed } from '../../editing/grouping';
import type { CanvasLocation } from '../../editing/locations';
import { updateFrameData, updateTaskData } from '../../editing/nodeData';
import { reorderPort } from '../../editing/ports';
import { setSelection } from '../../editing/selection';
import { createId } from '../../model/ids';
import { telemetryRecorder } from '../../telemetry/recorder';
import { toggleProperties } from '../layout';
import { newGroup } from '../state/runtime';
import { storeViewportState } from '../state/transitions';
import {
  connectOperation,
  dropOperation,
  edgeChangesOperation,
  nodeChangesOperation,
  previewFitOperation,
  refitOperation,
  toggleNodeSelection,
  wireForConnection,
} from './canvasCommands';
import type { LibraryCatalog } from '../../library';
import { dotDefinition } from './catalog';
import type { EditorCore } from './editorCore';
import type { NodeAdding } from './nodeAdding';
import type { SelectionCommands } from './selectionCommands';

export interface CanvasMenus {
  openCanvasMenu(location: CanvasLocation, event: ReactMouseEvent<HTMLElement>, source: 'canvas' | 'tab'): void;
}

export function createCanvasMenus(core: EditorCore): CanvasMenus {
  return {
    openCanvasMenu(location, event, source) {
      const anchor = menuAnchorFromEvent(event) as PointAnchor;
      const instance = core.runtime.instance;
      const position = source === 'canvas' && instance ? instance.screenToFlowPosition({ x: anchor.x, y: anchor.y }) : undefined;
      core.set({ canvasMenu: position ? { location, anchor, source, position } : { location, anchor, source } });
    },
  };
}

export function createCanvasCallbacks(
  core: EditorCore,
  adding: NodeAdding,
  selection: SelectionCommands,
  menus: CanvasMenus,
  catalog: () => LibraryCatalog,
): CanvasViewCallbacks {
  const { runtime } = core;

  return {
    onNodesChange(changes) {
      const gesture = runtime.drag;
      const outcome = nodeChangesOperation(changes, gesture !== null);
      core.updateActiveGraph(outcome.operation, outcome.record, outcome.record ? gesture?.group : undefined);
      if (outcome.dragEnded && gesture) {
        // A drag whose drop is never reported (cancelled) still ends, and its frames fit again.
        setTimeout(() => {
          if (runtime.drag !== gesture) return;
          runtime.drag = null;
          core.updateActiveGraph(refitOperation, false);
        }, 0);
      }
    },
    onEdgesChange(changes) {
      core.updateActiveGraph(edgeChangesOperation(changes), false);
    },
    onConnect(connection) {
      telemetryRecorder.feature('connect');
      const wire = wireForConnection(connection, createId('link'), core.get().view.wireArrow);
      if (wire) core.updateActiveGraph(connectOperation(wire));
    },
    onDragStart(alt) {
      runtime.drag = { transfer: alt, group: newGroup() };
    },
    onDrag(alt) {
      if (runtime.drag) runtime.drag.transfer = alt;
      if (!alt) core.updateActiveGraph(previewFitOperation, false);
    },
    onDragStop(alt, ids, drop) {
      telemetryRecorder.feature('drag');
      const gesture = runtime.drag;
      runtime.drag = null;
      const dot = drop ? { ...drop, linkId: createId('link') } : undefined;
      core.updateActiveGraph(dropOperation(ids, alt || Boolean(gesture?.transfer), dot), true, gesture?.group);
    },
    onSelectWires(ids) {
      core.updateActiveGraph((graph) => setSelection(graph, [], ids), false);
    },
    onInsertDot(wireId, point) {
      const instance = runtime.instance;
      const definition = dotDefinition(catalog());
      if (!instance || !definition) return;
      adding.addNode(definition, instance.screenToFlowPosition(point), wireId);
    },
    onMobileSelect(id) {
      core.updateActiveGraph(toggleNodeSelection(id), false);
    },
    onClearSelection() {
      selection.selectOnly();
    },
    onInspect(id) {
      const node = core.derived().graph.nodes.find((candidate) => candidate.id === id);
      if (node?.type === 'task' && node.data.subgraph) {
        core.openNestedCanvas(id);
        return;
      }
      selection.selectOnly(id);
      if (runtime.compact) core.setView({ panel: 'inspector' });
      if (core.get().view.focus) core.setView({ inspectorVisible: true });
    },
    onViewport(viewport) {
      core.store.set((state) => storeViewportState(state, viewport));
    },
    onReady(instance) {
      runtime.instance = instance;
      selection.applyPendingReveal();
    },
    onContextMenu(event) {
      const { active } = core.derived();
      if (active) menus.openCanvasMenu(active, event, 'canvas');
    },
    onCollapse(id) {
      core.updateActiveGraph((graph) => toggleCollapsed(graph, id));
    },
    onPortReorder(id, side, portId, index) {
      core.updateActiveGraph((graph) => reorderPort(graph, id, side, portId, index));
    },
    onPortRename(id, side, portId, name) {
      selection.changePort(id, side, portId, { name });
    },
    onTaskUpdate(id, update) {
      core.updateActiveGraph((graph) => updateTaskData(graph, id, update));
    },
    onFrameUpdate(id, patch) {
      core.updateActiveGraph((graph) => updateFrameData(graph, id, patch));
    },
    onOpenPanel(panel) {
      core.setView({ panel });
    },
    onTool(tool) {
      core.setView({ tool });
    },
    onUndo: () => core.undoRedo('undo'),
    onRedo: () => core.undoRedo('redo'),
    onWireArrow(arrow) {
      core.setView({ wireArrow: arrow });
    },
    onAddGroup: () => selection.createGroup(),
    onPack: () => selection.packSelected(),
    onRemove: () => selection.removeSelected(),
    onSearch: () => selection.openSearch(),
    onToggleInspector() {
      const { panel, inspectorVisible } = core.get().view;
      core.setView(toggleProperties({ compact: runtime.compact, panel, inspectorVisible }));
    },
    onFocus() {
      core.setView({ panel: null });
      void core.setCanvasFullscreen(!core.get().view.focus);
    },
    onFocusSelection: () => selection.focusSelection(),
  };
}
