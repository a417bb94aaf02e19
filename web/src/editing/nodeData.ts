// Edits of a task node's or frame's settings, and turning a task node into a
// project template.
import { createId } from '../model/ids';
import { DEFINITION_KEYS, nodeTitle, setInEqualsOut } from '../model/factories';
import { parseGraph } from '../model/readGraph';
import { supportsInEqualsOut } from '../model/readGraphUtils';
import type { FrameData, Graph, TaskData, TaskNode, Template } from '../model/records';
import { dropStaleWires } from './ports';
import { fitFrames } from './positions';

export type TaskDataPatch = Partial<TaskData>;

/**
 * Merges a patch (or the patch a function makes from the current data) into a
 * task node's data; an `inEqualsOut` request switches in=out where the node
 * supports it. A new graph whenever the node exists, also when nothing changed.
 */
export function updateTaskData<G extends Graph>(graph: G, id: string, patch: TaskDataPatch | ((data: TaskData) => TaskDataPatch)): G {
  const at = graph.nodes.findIndex((node) => node.id === id && node.type === 'task');
  if (at < 0) return graph;
  const node = graph.nodes[at] as TaskNode;
  const current = node.data;
  const { inEqualsOut, ...rest } = typeof patch === 'function' ? patch(current) : patch;
  let data: TaskData = { ...current, ...rest };
  if (inEqualsOut !== undefined && supportsInEqualsOut(data) && inEqualsOut !== Boolean(data.inEqualsOut)) {
    data = setInEqualsOut(data, inEqualsOut);
  }
  const nodes = graph.nodes.slice();
  nodes[at] = { ...node, data };
  // Switching in=out off brings back the earlier lists, and a patch may replace
  // a side outright: a wire on a port that is gone would leave the document
  // unreadable, so such wires go with their port.
  const portsChanged = data.inputs !== current.inputs || data.outputs !== current.outputs;
  const edges = portsChanged ? dropStaleWires(graph.edges, id, data) : graph.edges;
  return { ...graph, nodes: fitFrames(nodes), edges };
}

/** Merges a patch into a frame's data; always a new graph, no refit. */
export function updateFrameData<G extends Graph>(graph: G, id: string, patch: Partial<FrameData>): G {
  return {
    ...graph,
    nodes: graph.nodes.map((node) => (node.id === id && node.type === 'frame' ? { ...node, data: { ...node.data, ...patch } } : node)),
  };
}


/** A project template made from a task node; an untitled node gives the translated untitled title. */
export function templateFromNode(node: TaskNode, id: string = createId('template')): Template {
  const template: Record<string, unknown> = {};
  // `collapsed`, `boundary`, `templateId` and the position stay behind.
  for (const key of DEFINITION_KEYS) {
    if (node.data[key] !== undefined) template[key] = node.data[key];
  }
  template.title = nodeTitle(node.data);
  // Normalised, and without selection flags or frame previews.
  if (node.data.subgraph) template.subgraph = parseGraph(node.data.subgraph);
  template.id = id;
  return template as unknown as Template;
}
