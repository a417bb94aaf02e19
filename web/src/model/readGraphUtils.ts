// Graph helpers the reader applies and the editing code reuses.
import { FRAME_CYCLE_MESSAGE } from './readMessages';
import type { FrameNode, Graph, GraphNode, NodeDefinition, NodeKind, PortType, TaskData, TaskNode, Wire } from './records';

/** Key of an input port: node id, ":", port id. */
export function inputKey(nodeId: string, portId: string): string {
  return `${nodeId}:${portId}`;
}

/**
 * Wires by the input port they end at. A later wire into the same port
 * replaces the earlier one and moves to the end, so the map's order is the
 * wires' order with replaced ones moved back.
 */
export function indexWiresByInput(wires: readonly Wire[]): Map<string, Wire> {
  const index = new Map<string, Wire>();
  for (const wire of wires) {
    const key = inputKey(wire.target, wire.targetHandle);
    index.delete(key);
    index.set(key, wire);
  }
  return index;
}

/** The first Input and the first Output boundary node of a packed node's inside. */
export function findBoundaryNodes(graph: Pick<Graph, 'nodes'>): { inlet?: TaskNode; outlet?: TaskNode } {
  let inlet: TaskNode | undefined;
  let outlet: TaskNode | undefined;
  for (const node of graph.nodes) {
    if (node.type !== 'task') continue;
    if (!inlet && node.data.boundary === 'input') inlet = node;
    else if (!outlet && node.data.boundary === 'output') outlet = node;
    if (inlet && outlet) break;
  }
  return { inlet, outlet };
}

export function isDot(node: GraphNode): boolean {
  return node.type === 'task' && node.data.kind === 'dot';
}

/** The kinds whose ports the user edits. */
export function hasEditablePorts(kind: NodeKind): boolean {
  return kind === 'io' || kind === 'image' || kind === 'table';
}

export function supportsInEqualsOut(data: NodeDefinition & Partial<Pick<TaskData, 'boundary'>>): boolean {
  return hasEditablePorts(data.kind) && !data.boundary && !data.subgraph;
}

/**
 * Dots take the type of the output that feeds them, through chains of dots.
 * An unfed dot keeps the type of its own output; dots that only feed each
 * other in a circle stay as they are.
 */
export function retypeDots<G extends Graph>(graph: G): G {
  if (graph.edges.length === 0 || !graph.nodes.some(isDot)) return graph;
  const wires = indexWiresByInput(graph.edges);
  const tasks = new Map<string, TaskNode>();
  for (const node of graph.nodes) if (node.type === 'task') tasks.set(node.id, node);

  const typed: Array<[string, PortType]> = [];
  const followers = new Map<string, string[]>();
  for (const node of graph.nodes) {
    if (node.type !== 'task' || node.data.kind !== 'dot') continue;
    const input = node.data.inputs[0];
    const wire = input ? wires.get(inputKey(node.id, input.id)) : undefined;
    const feeder = wire ? tasks.get(wire.source) : undefined;
    if (feeder && isDot(feeder)) {
      const list = followers.get(feeder.id);
      if (list) list.push(node.id);
      else followers.set(feeder.id, [node.id]);
      continue;
    }
    const port = feeder?.data.outputs.find((output) => output.id === wire!.sourceHandle);
    const type = port?.type ?? node.data.outputs[0]?.type;
    if (type) typed.push([node.id, type]);
  }

  const types = new Map<string, PortType>();
  for (let i = 0; i < typed.length; i += 1) {
    const [id, type] = typed[i];
    if (types.has(id)) continue;
    types.set(id, type);
    for (const follower of followers.get(id) ?? []) typed.push([follower, type]);
  }

  let changed = false;
  const nodes = graph.nodes.map((node) => {
    const type = types.get(node.id);
    if (!type || node.type !== 'task') return node;
    const { inputs, outputs } = node.data;
    if (inputs.every((port) => port.type === type) && outputs.every((port) => port.type === type)) return node;
    changed = true;
    const retype = (port: (typeof inputs)[number]) => (port.type === type ? port : { ...port, type });
    return { ...node, data: { ...node.data, inputs: inputs.map(retype), outputs: outputs.map(retype) } };
  });
  return changed ? { ...graph, nodes } : graph;
}

/**
 * Frames first, each after all of its enclosing frames, then the task nodes in
 * their order. A frame nested in itself through its parents is refused.
 */
export function orderParentsFirst(nodes: readonly GraphNode[]): GraphNode[] {
  const frames: FrameNode[] = [];
  const frameById = new Map<string, FrameNode>();
  const tasks: GraphNode[] = [];
  for (const node of nodes) {
    if (node.type === 'frame') {
      frames.push(node);
      frameById.set(node.id, node);
    } else {
      tasks.push(node);
    }
  }
  const placed = new Set<FrameNode>();
  const ordered: GraphNode[] = [];
  for (const frame of frames) {
    if (placed.has(frame)) continue;
    const chain: FrameNode[] = [];
    const inChain = new Set<FrameNode>();
    let current: FrameNode | undefined = frame;
    while (current && !placed.has(current)) {
      if (inChain.has(current)) throw new Error(FRAME_CYCLE_MESSAGE);
      inChain.add(current);
      chain.push(current);
      current = current.parentId === undefined ? undefined : frameById.get(current.parentId);
    }
    for (let i = chain.length - 1; i >= 0; i -= 1) {
      placed.add(chain[i]);
      ordered.push(chain[i]);
    }
  }
  return ordered.concat(tasks);
}
