// Structural rules of graphs and definitions that a schema cannot express:
// unique ids, existing parents, boundary nodes, port references and one wire
// per input port.
import { translate } from '../i18n';
import { exceedsGraphDepth } from './readDepth';
import { describeNodeProblem } from './readErrors';
import { findBoundaryNodes, indexWiresByInput, orderParentsFirst, retypeDots, supportsInEqualsOut } from './readGraphUtils';
import {
  BOUNDARY_COUNT_MESSAGE,
  COMMENT_NODE_LABEL,
  COMMENT_SIZE_MESSAGE,
  DOT_PORTS_MESSAGE,
  DUPLICATE_IDS_MESSAGE,
  DUPLICATE_PORT_IDS_MESSAGE,
  FIXED_PORTS_TEMPLATE,
  IMAGE_SETTINGS_MESSAGE,
  INVALID_BOUNDARY_MESSAGE,
  INVALID_PROJECT_MESSAGE,
  INVALID_WIRE_MESSAGE,
  IN_EQUALS_OUT_MESSAGE,
  MISSING_PARENT_MESSAGE,
  PACKED_PORTS_MESSAGE,
  TABLE_DATA_MESSAGE,
  TABLE_SIZE_MESSAGE,
  UNKNOWN_PRESET_PREFIX,
} from './readMessages';
import { FIXED_PORTS, type Graph, type GraphNode, type NodeDefinition, type Port, type TaskData, type TaskNode } from './records';
import { graphSchema } from './schemas';

/** Shared by a graph and everything nested in it during one read. */
export interface ValidationState {
  /** Ids every `templateId` must name; absent when that rule is off. */
  templateIds?: ReadonlySet<string>;
  /** Wires dropped because a later wire ended at the same input port. */
  removedInputEdges: number;
}

export function createValidationState(templateIds?: ReadonlySet<string>): ValidationState {
  return { templateIds, removedInputEdges: 0 };
}

/**
 * The graph schema alone: unknown keys dropped, defaults and the definition
 * normalisation applied, no structural rules. Throws the schema's error.
 */
export function parseGraph(value: unknown): Graph {
  if (exceedsGraphDepth([[value, 0]])) throw new Error(INVALID_PROJECT_MESSAGE);
  return graphSchema.parse(value);
}

function samePorts(a: readonly Port[], b: readonly Port[]): boolean {
  return a.length === b.length && a.every((port, i) => port.id === b[i].id && port.name === b[i].name && port.type === b[i].type);
}

function portsPairUp(inputs: readonly Port[], outputs: readonly Port[]): boolean {
  return inputs.length === outputs.length && inputs.every((port, i) => port.name === outputs[i].name && port.type === outputs[i].type);
}

function hasDuplicateIds(inputs: readonly Port[], outputs: readonly Port[]): boolean {
  const ids = new Set<string>();
  for (const port of inputs) ids.add(port.id);
  for (const port of outputs) ids.add(port.id);
  return ids.size !== inputs.length + outputs.length;
}

function copyPorts(ports: readonly Port[]): Port[] {
  return ports.map((port) => ({ ...port }));
}

function checkFixedPorts(definition: NodeDefinition): void {
  const { kind, inputs, outputs } = definition;
  const type = kind === 'comment' ? 'string' : inputs[0]?.type;
  const fits =
    !definition.subgraph &&
    inputs.length === 1 &&
    outputs.length === 1 &&
    inputs[0].name === '' &&
    outputs[0].name === '' &&
    inputs[0].type === type &&
    outputs[0].type === type;
  if (fits) return;
  throw new Error(kind === 'dot' ? DOT_PORTS_MESSAGE : translate(FIXED_PORTS_TEMPLATE, translate(COMMENT_NODE_LABEL), 'string'));
}

/** The structural rules of one definition; returns the checked definition. */
export function validateDefinition<T extends NodeDefinition>(definition: T, state: ValidationState = createValidationState()): T {
  let result = definition;
  const { kind } = definition;
  if (kind === 'comment' && definition.inputs.length === 0 && definition.outputs.length === 0) {
    result = { ...result, inputs: copyPorts(FIXED_PORTS.comment.inputs), outputs: copyPorts(FIXED_PORTS.comment.outputs) };
  }
  if (result.commentSize && kind !== 'comment') throw new Error(COMMENT_SIZE_MESSAGE);
  if (result.inEqualsOut === true && !(supportsInEqualsOut(result) && portsPairUp(result.inputs, result.outputs))) {
    throw new Error(IN_EQUALS_OUT_MESSAGE);
  }
  if (kind === 'comment' || kind === 'dot') checkFixedPorts(result);
  if ((result.image || result.imageSize) && kind !== 'image') throw new Error(IMAGE_SETTINGS_MESSAGE);
  if ((kind === 'table') !== (result.table !== undefined)) throw new Error(TABLE_DATA_MESSAGE);
  if (result.tableSize && kind !== 'table') throw new Error(TABLE_SIZE_MESSAGE);
  const original = result.originalPorts;
  if (hasDuplicateIds(result.inputs, result.outputs) || (original && hasDuplicateIds(original.inputs, original.outputs))) {
    throw new Error(DUPLICATE_PORT_IDS_MESSAGE);
  }
  if (!result.subgraph) return result;

  const subgraph = validateGraph(result.subgraph, true, state);
  const { inlet, outlet } = findBoundaryNodes(subgraph);
  if (!inlet || !outlet || !samePorts(result.inputs, inlet.data.outputs) || !samePorts(result.outputs, outlet.data.inputs)) {
    throw new Error(PACKED_PORTS_MESSAGE);
  }
  return { ...result, subgraph };
}

function checkTaskNode(node: TaskNode, state: ValidationState): TaskNode {
  const data: TaskData = node.data;
  if (state.templateIds && data.templateId !== undefined && !state.templateIds.has(data.templateId)) {
    throw new Error(describeNodeProblem(UNKNOWN_PRESET_PREFIX, data.templateId, node));
  }
  if (data.boundary) {
    const misfit = data.boundary === 'input' ? data.inputs.length > 0 : data.outputs.length > 0;
    if (misfit || data.subgraph || data.kind !== 'io') throw new Error(INVALID_BOUNDARY_MESSAGE);
  }
  const checked = validateDefinition(data, state);
  return checked === data ? node : { ...node, data: checked };
}

/** The structural rules of one graph; returns the checked graph. */
export function validateGraph<G extends Graph>(graph: G, isSubgraph: boolean, state: ValidationState = createValidationState()): G {
  const nodeIds = new Set<string>();
  const frameIds = new Set<string>();
  for (const node of graph.nodes) {
    if (nodeIds.has(node.id)) throw new Error(DUPLICATE_IDS_MESSAGE);
    nodeIds.add(node.id);
    if (node.type === 'frame') frameIds.add(node.id);
  }
  const wireIds = new Set<string>();
  for (const wire of graph.edges) {
    if (wireIds.has(wire.id)) throw new Error(DUPLICATE_IDS_MESSAGE);
    wireIds.add(wire.id);
  }

  let inlets = 0;
  let outlets = 0;
  const tasks = new Map<string, TaskNode>();
  const nodes: GraphNode[] = graph.nodes.map((node) => {
    if (node.parentId !== undefined && !frameIds.has(node.parentId)) throw new Error(MISSING_PARENT_MESSAGE);
    if (node.type === 'frame') return node;
    if (node.data.boundary === 'input') inlets += 1;
    else if (node.data.boundary === 'output') outlets += 1;
    const checked = checkTaskNode(node, state);
    tasks.set(checked.id, checked);
    return checked;
  });
  const wantedBoundaries = isSubgraph ? 1 : 0;
  if (inlets !== wantedBoundaries || outlets !== wantedBoundaries) throw new Error(BOUNDARY_COUNT_MESSAGE);

  // Port id sets per node, built on first use so wires are checked in linear time.
  const portIds = new Map<string, { inputs: Set<string>; outputs: Set<string> }>();
  const portsOf = (node: TaskNode) => {
    let ids = portIds.get(node.id);
    if (!ids) {
      ids = {
        inputs: new Set(node.data.inputs.map((port) => port.id)),
        outputs: new Set(node.data.outputs.map((port) => port.id)),
      };
      portIds.set(node.id, ids);
    }
    return ids;
  };
  const connections = new Set<string>();
  for (const wire of graph.edges) {
    const source = tasks.get(wire.source);
    const target = tasks.get(wire.target);
    const connection = JSON.stringify([wire.source, wire.sourceHandle, wire.target, wire.targetHandle]);
    if (
      !source ||
      !target ||
      source === target ||
      !portsOf(source).outputs.has(wire.sourceHandle) ||
      !portsOf(target).inputs.has(wire.targetHandle) ||
      connections.has(connection)
    ) {
      throw new Error(INVALID_WIRE_MESSAGE);
    }
    connections.add(connection);
  }
  const edges = [...indexWiresByInput(graph.edges).values()];
  state.removedInputEdges += graph.edges.length - edges.length;

  return retypeDots({ ...graph, nodes: orderParentsFirst(nodes), edges });
}
