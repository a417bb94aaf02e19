// Lookups the operations share, each failing with its own code and message.
import type { PortSide } from '../editing/ports';
import { isBuiltinFolderPath } from '../model/builtins';
import type { FrameNode, Graph, GraphNode, LibraryGroup, Port, ProjectDocument, TaskNode } from '../model/records';
import { AutomationError } from './errors';

export const READ_ONLY_GROUP_MESSAGE = '系统节点分组为只读。';

export function requireObject(graph: Graph, id: string): GraphNode {
  const node = graph.nodes.find((candidate) => candidate.id === id);
  if (!node) throw new AutomationError('NOT_FOUND', `找不到对象 ${id}`);
  return node;
}

export function requireTaskNode(graph: Graph, id: string): TaskNode {
  const node = requireObject(graph, id);
  if (node.type !== 'task') throw new AutomationError('CONFLICT', `对象不是节点 ${id}`);
  return node;
}

export function requireFrame(graph: Graph, id: string): FrameNode {
  const node = requireObject(graph, id);
  if (node.type !== 'frame') throw new AutomationError('CONFLICT', `对象不是分组 ${id}`);
  return node;
}

export function requirePort(graph: Graph, nodeId: string, direction: PortSide, portId: string): Port {
  const port = requireTaskNode(graph, nodeId).data[direction].find((candidate) => candidate.id === portId);
  if (!port) throw new AutomationError('NOT_FOUND', `找不到端口 ${portId}`);
  return port;
}

export function requireEditableLibraryGroup(project: ProjectDocument, groupId: string): LibraryGroup {
  const group = project.libraryGroups.find((candidate) => candidate.id === groupId);
  if (!group) throw new AutomationError('NOT_FOUND', '找不到节点库分组。');
  if (isBuiltinFolderPath(group.path ?? group.title)) throw new AutomationError('CONFLICT', READ_ONLY_GROUP_MESSAGE);
  return group;
}

export function findWire(graph: Graph, id: string) {
  return graph.edges.find((wire) => wire.id === id);
}
