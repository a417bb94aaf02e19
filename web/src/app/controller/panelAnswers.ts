// The editor root's answers to the properties panel.
import { moveNodeToFrame } from '../../editing/grouping';
import { templateFromNode, updateFrameData, updateTaskData } from '../../editing/nodeData';
import { addCustomColor, removeCustomColor } from '../../editing/palette';
import { isBoundaryNode } from '../../editing/selection';
import type { TaskNode } from '../../model/records';
import type { InspectorCallbacks } from '../properties';
import type { EditorCore } from './editorCore';
import { addProjectTemplate } from './presets';
import type { SelectionCommands } from './selectionCommands';

export type InspectorAnswers = Omit<InspectorCallbacks, 'customColors'>;

/** Keeps a node as a project preset at the library's top level, linked to the node. */
export function saveNodeAsTemplate(core: EditorCore, node: TaskNode): void {
  if (!core.derived().active || isBoundaryNode(node)) return;
  try {
    addProjectTemplate(core, templateFromNode(node), '', node);
  } catch (error) {
    core.reportError(error);
  }
}

export function createInspectorAnswers(core: EditorCore, selection: SelectionCommands): InspectorAnswers {
  return {
    onWireArrow: (ids, arrow) => selection.setWireArrow(ids, arrow),
    onTaskUpdate: (id, patch) => core.updateActiveGraph((graph) => updateTaskData(graph, id, patch)),
    onPortChange: (nodeId, side, portId, change) => selection.changePort(nodeId, side, portId, change),
    onPortAdd: (nodeId, side) => selection.addDefaultPort(nodeId, side),
    onSaveTemplate: (node) => saveNodeAsTemplate(core, node),
    onOpenSubgraph: (nodeId) => core.openNestedCanvas(nodeId),
    onFrameUpdate: (id, patch) => core.updateActiveGraph((graph) => updateFrameData(graph, id, patch)),
    onFrameMember: (frameId, nodeId, into) =>
      core.updateActiveGraph((graph) => {
        const nodes = moveNodeToFrame(graph.nodes, frameId, nodeId, into);
        return nodes === graph.nodes ? graph : { ...graph, nodes };
      }),
    onCreateFrame: () => selection.createGroup(),
    onAddColor: (color) => core.updateProject((project) => addCustomColor(project, color)),
    onRemoveColor: (color) => core.updateProject((project) => removeCustomColor(project, color)),
    onRemoveSelected: () => selection.removeSelected(),
  };
}
