// Packing a selection into one packed node whose inside is a nested graph
// framed by an Input and an Output boundary node. Wires that crossed the
// selection's border are cut in two at the boundary.
import { translate } from '../i18n';
import { createTaskNode, createWire, DEFAULT_CUSTOM_NODE } from '../model/factories';
import { createId } from '../model/ids';
import { inputKey, orderParentsFirst } from '../model/readGraphUtils';
import { dedupePortNames } from '../model/readPorts';
import {
  PALETTE,
  TASK_NODE_WIDTH,
  type BoundaryKind,
  type Graph,
  type GraphNode,
  type NodeDefinition,
  type Port,
  type Position,
  type TaskNode,
  type Wire,
} from '../model/records';
import { nodeSize } from '../model/size';
import { absolutePosition, childrenByParent, fitFrames, type NodesById } from './positions';
import { deselect, selectedTaskNodes, selectionClosure } from './selection';
import { nodesByIdOf, resolveWire } from './wires';

// Where the packed tasks' top-left bound lands inside, and the boundary nodes' spacing.
const INSIDE_ORIGIN: Position = { x: 326, y: 80 };
const BOUNDARY_TOP = 56;
const OUTPUT_GAP = 102;
// Half the height the packed node is centred by.
const PACKED_HALF_HEIGHT = 42;

function boundaryNode(kind: BoundaryKind, position: Position): TaskNode {
  const input = kind === 'input';
  const definition: NodeDefinition = {
    ...DEFAULT_CUSTOM_NODE,
    title: input ? 'Input' : 'Output',
    glyph: input ? 'inlet' : 'outlet',
    color: input ? PALETTE[1] : PALETTE[3],
    opacity: 1,
    inputs: [],
    outputs: [],
  };
  const node = createTaskNode(createId(input ? 'input' : 'output'), definition, position);
  return { ...node, data: { ...node.data, boundary: kind } };
}

/** The packed frames: those whose every member is packed, and empty frames in the selection. */
function packedFrames(nodes: readonly GraphNode[], tasks: ReadonlySet<string>, closure: ReadonlySet<string>): Set<string> {
  const children = childrenByParent(nodes);
  const frames = new Set<string>();
  // From the end: inner frames are decided before the frames that hold them.
  for (let i = nodes.length - 1; i >= 0; i -= 1) {
    const node = nodes[i];
    if (node.type !== 'frame') continue;
    const members = children.get(node.id);
    const packed = members ? members.every((member) => frames.has(member.id) || tasks.has(member.id)) : closure.has(node.id);
    if (packed) frames.add(node.id);
  }
  return frames;
}

/** The frame every top item of the pack sits in directly, when they all share one. */
function commonParent(tops: readonly GraphNode[], nodesById: NodesById): GraphNode | undefined {
  const parentId = tops[0]?.parentId;
  if (parentId === undefined || !tops.every((node) => node.parentId === parentId)) return undefined;
  const parent = nodesById.get(parentId);
  return parent?.type === 'frame' ? parent : undefined;
}

/**
 * Packs the selected task nodes (with the frames that hold only them) into a
 * new packed node with this id, the only selected node afterwards. Returns
 * the same graph when fewer than two task nodes are selected. Packing adds a
 * level of nesting; the updater keeps the limit on it.
 */
export function packSelection<G extends Graph>(graph: G, id: string = createId('node')): G {
  const tasks = selectedTaskNodes(graph.nodes);
  if (tasks.length < 2) return graph;

  const nodesById = nodesByIdOf(graph.nodes);
  const taskIds = new Set(tasks.map((node) => node.id));
  const frameIds = packedFrames(graph.nodes, taskIds, selectionClosure(graph.nodes));
  const isPacked = (node: GraphNode) => taskIds.has(node.id) || frameIds.has(node.id);

  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const node of tasks) {
    const at = absolutePosition(node, nodesById);
    const size = nodeSize(node);
    minX = Math.min(minX, at.x);
    minY = Math.min(minY, at.y);
    maxX = Math.max(maxX, at.x + size.width);
    maxY = Math.max(maxY, at.y + size.height);
  }
  const shift = { x: INSIDE_ORIGIN.x - minX, y: INSIDE_ORIGIN.y - minY };
  const boundaryY = BOUNDARY_TOP + (maxY - minY) / 2;
  const inlet = boundaryNode('input', { x: 0, y: boundaryY });
  const outlet = boundaryNode('output', { x: maxX + shift.x + OUTPUT_GAP, y: boundaryY });

  const insideNodes: GraphNode[] = [];
  const outsideNodes: GraphNode[] = [];
  const tops: GraphNode[] = [];
  for (const node of graph.nodes) {
    if (!isPacked(node)) {
      outsideNodes.push(deselect(node));
      continue;
    }
    const clean = deselect(node);
    if (node.parentId !== undefined && frameIds.has(node.parentId)) {
      insideNodes.push(clean);
      continue;
    }
    tops.push(node);
    const at = absolutePosition(node, nodesById);
    const { parentId: _parent, ...rest } = clean;
    insideNodes.push({ ...rest, position: { x: at.x + shift.x, y: at.y + shift.y } } as GraphNode);
  }

  const inletPorts: Port[] = [];
  const outletPorts: Port[] = [];
  const innerWires: Wire[] = [];
  const outerWires: Wire[] = [];
  const entering = new Map<string, Port>();
  const leaving = new Map<string, Port>();
  for (const original of graph.edges) {
    const wire = deselect(original);
    const sourceIn = taskIds.has(wire.source);
    const targetIn = taskIds.has(wire.target);
    if (sourceIn && targetIn) {
      innerWires.push(wire);
      continue;
    }
    if (!sourceIn && !targetIn) {
      outerWires.push(wire);
      continue;
    }
    const ends = resolveWire(nodesById, wire);
    if (!ends) continue;
    if (targetIn) {
      const key = inputKey(wire.target, wire.targetHandle);
      let port = entering.get(key);
      if (!port) {
        port = { id: createId('port'), name: ends.input.name, type: ends.input.type };
        entering.set(key, port);
        inletPorts.push(port);
        innerWires.push(createWire(createId('link'), inlet.id, port.id, wire.target, wire.targetHandle));
      }
      outerWires.push({ ...wire, target: id, targetHandle: port.id });
    } else {
      const key = `${wire.source}:${wire.sourceHandle}`;
      let port = leaving.get(key);
      if (!port) {
        port = { id: createId('port'), name: ends.output.name, type: ends.output.type };
        leaving.set(key, port);
        outletPorts.push(port);
        innerWires.push(createWire(createId('link'), wire.source, wire.sourceHandle, outlet.id, port.id));
      }
      outerWires.push({ ...wire, source: id, sourceHandle: port.id });
    }
  }

  const inputs = dedupePortNames(inletPorts);
  const outputs = dedupePortNames(outletPorts);
  const subgraph: Graph = {
    nodes: fitFrames(
      orderParentsFirst([
        { ...inlet, data: { ...inlet.data, outputs: inputs } },
        { ...outlet, data: { ...outlet.data, inputs: outputs } },
        ...insideNodes,
      ]),
    ),
    edges: innerWires,
  };

  let position: Position = { x: (minX + maxX - TASK_NODE_WIDTH) / 2, y: (minY + maxY) / 2 - PACKED_HALF_HEIGHT };
  const parent = commonParent(tops, nodesById);
  if (parent) {
    const origin = absolutePosition(parent, nodesById);
    position = { x: position.x - origin.x, y: position.y - origin.y };
  }
  const definition: NodeDefinition = {
    ...DEFAULT_CUSTOM_NODE,
    title: translate('打包节点'),
    glyph: 'package',
    color: PALETTE[2],
    opacity: 1,
    inputs,
    outputs,
    subgraph,
  };
  const packedNode: TaskNode = { ...createTaskNode(id, definition, position), selected: true };
  if (parent) packedNode.parentId = parent.id;

  return { ...graph, nodes: fitFrames([...outsideNodes, packedNode]), edges: outerWires };
}
