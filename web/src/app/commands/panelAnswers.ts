// The editor root's answers to the properties panel.
import { moveNodeToFrame } from '../../editing/grouping';
import { updateGraphAt } from '../../editing/locations';
import { templateFromNode, updateFrameData, updateTaskData } from '../../editing/nodeData';
import { addCustomColor, removeCustomColor } from '../../editing/palette';
import { isBoundaryNode } from '../../editing/selection';
import { DUPLICATE_NODE_NAME_MESSAGE, isReservedNodeTitle } from '../../model/builtins';
import type { TaskNode } from '../../model/records';
import { telemetryRecorder } from '../../telemetry/recorder';
import type { InspectorCallbacks } from '../properties';
import type { EditorCore } from './editorCore';
import type { SelectionCommands } from './selectionCommands';

export type InspectorAnswers = Omit<InspectorCallbacks, 'customColors'>;

/**
 * Keeps a node as a project preset at the library's top level, linked to the
 * node. Refused under a reserved or taken title, before anything changes.
 */
export function saveNodeAsTemplate(core: EditorCore, node: TaskNode): void {
  const { active } = core.derived();
  if (!active || isBoundaryNode(node)) return;
  telemetryRecorder.feature('library.create');
  const { project } = core.get().document;
  const { groupId: _top, ...definition } = templateFromNode(node);
  if (isReservedNodeTitle(definition.title, project.templates)) {
    core.notify({ message: DUPLICATE_NODE_NAME_MESSAGE, error: true });
    return;
  }
  // One change: the preset joins the project and the node is linked to it.
  core.updateProject((current) =>
    updateGraphAt({ ...current, templates: [...current.templates, definition] }, active, (graph) =>
      updateTaskData(graph, node.id, { templateId: definition.id }),
    ),
  );
  core.notify({ message: '已添加到项目节点库' });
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
