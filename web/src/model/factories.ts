import { translate } from '../i18n';
import { createId } from './ids';
import { findBoundaryNodes } from './readGraphUtils';
import { parseGraph } from './readGraph';
import {
  FIXED_PORTS,
  PALETTE,
  type FrameData,
  type FrameNode,
  type LibraryGroup,
  type NodeDefinition,
  type Port,
  type PortLists,
  type Position,
  type ProjectDocument,
  type TaskData,
  type TaskNode,
  type Template,
  type Wire,
} from './records';
import { DEFAULT_FRAME_SIZE } from './size';
import { DEFAULT_TABLE_SIZE } from './table';

export { DEFAULT_TABLE_SIZE } from './table';

/** The starting definition of new templates and boundary nodes; callers override the title and more. */
export const DEFAULT_CUSTOM_NODE: Readonly<NodeDefinition> = Object.freeze({
  title: '自定义节点',
  kind: 'io',
  glyph: 'box',
  color: PALETTE[0],
  opacity: 1,
  // Frozen too: a caller that pushes into a spread copy's lists fails loudly
  // instead of changing every later custom node.
  inputs: Object.freeze([]) as unknown as Port[],
  outputs: Object.freeze([]) as unknown as Port[],
});

export function nodeTitle(data: Pick<TaskData, 'title'>): string {
  return data.title || translate('未命名节点');
}

export function frameTitle(data: Pick<FrameData, 'title'>): string {
  return data.title || translate('未命名分组');
}

export function createEmptyProject(
  templates: Template[] = [],
  libraryGroups: LibraryGroup[] = [],
  customColors: string[] = [],
): ProjectDocument {
  return {
    format: 'kelvaris',
    version: 1,
    name: translate('未命名项目'),
    nodes: [],
    edges: [],
    templates,
    libraryGroups,
    customColors,
    canvases: [],
  };
}

// The definition keys a task node takes over, in record order; a template made
// from a node takes the same ones back.
export const DEFINITION_KEYS = [
  'title',
  'kind',
  'hidePortNames',
  'inEqualsOut',
  'originalPorts',
  'note',
  'commentSize',
  'image',
  'imageSize',
  'table',
  'tableSize',
  'color',
  'opacity',
  'glyph',
  'inputs',
  'outputs',
  'subgraph',
] as const satisfies readonly (keyof NodeDefinition)[];

export function createTaskNode(id: string, definition: NodeDefinition, position: Position): TaskNode {
  const data: Record<string, unknown> = {};
  for (const key of DEFINITION_KEYS) {
    if (definition[key] !== undefined) data[key] = definition[key];
  }
  if (definition.table !== undefined && definition.tableSize === undefined) data.tableSize = { ...DEFAULT_TABLE_SIZE };
  data.collapsed = false;
  return { id, type: 'task', position, data: data as unknown as TaskData };
}

function copyFixedPorts(lists: Readonly<PortLists>, type?: Port['type']): PortLists {
  const copy = (port: Port): Port => ({ ...port, type: type ?? port.type });
  return { inputs: lists.inputs.map(copy), outputs: lists.outputs.map(copy) };
}

/** A new task node for a definition dropped on the canvas: fresh node id, and fresh port ids unless packed. */
export function instantiateDefinition(definition: NodeDefinition, position: Position): TaskNode {
  if (definition.subgraph) {
    // A packed node's ports must stay those of its inner boundary nodes, so inner ids are kept.
    const subgraph = parseGraph(definition.subgraph);
    const { inlet, outlet } = findBoundaryNodes(subgraph);
    return createTaskNode(
      createId('node'),
      { ...definition, subgraph, inputs: inlet?.data.outputs ?? [], outputs: outlet?.data.inputs ?? [] },
      position,
    );
  }
  // Equal old ids map to one new id, so in=out pairs and their original lists keep matching.
  const renamed = new Map<string, string>();
  const renew = (port: Port): Port => {
    let id = renamed.get(port.id);
    if (id === undefined) {
      id = createId('port');
      renamed.set(port.id, id);
    }
    return { ...port, id };
  };
  let ports: PortLists;
  if (definition.kind === 'comment') ports = copyFixedPorts(FIXED_PORTS.comment);
  else if (definition.kind === 'dot') ports = copyFixedPorts(FIXED_PORTS.dot, definition.outputs[0]?.type ?? 'list');
  else ports = { inputs: definition.inputs.map(renew), outputs: definition.outputs.map(renew) };
  const next: NodeDefinition = { ...definition, ...ports };
  if (definition.originalPorts) {
    next.originalPorts = {
      inputs: definition.originalPorts.inputs.map(renew),
      outputs: definition.originalPorts.outputs.map(renew),
    };
  }
  return createTaskNode(createId('node'), next, position);
}

/** Pairs inputs and outputs by name so both sides have equal counts, names and types position by position. */
export function pairPortsByName(ports: PortLists): PortLists {
  // A queue per name: with repeated names each output is paired at most once and none is lost.
  const byName = new Map<string, number[]>();
  ports.outputs.forEach((output, index) => {
    const queue = byName.get(output.name);
    if (queue) queue.push(index);
    else byName.set(output.name, [index]);
  });
  const paired = new Set<number>();
  const inputs: Port[] = [];
  const outputs: Port[] = [];
  for (const input of ports.inputs) {
    const match = byName.get(input.name)?.shift();
    inputs.push(input);
    if (match === undefined) {
      outputs.push({ ...input, id: createId('port') });
    } else {
      paired.add(match);
      outputs.push({ ...ports.outputs[match], type: input.type });
    }
  }
  ports.outputs.forEach((output, index) => {
    if (paired.has(index)) return;
    inputs.push({ ...output, id: createId('port') });
    outputs.push(output);
  });
  return { inputs, outputs };
}

type InEqualsOutFields = Pick<NodeDefinition, 'inputs' | 'outputs' | 'inEqualsOut' | 'originalPorts'>;

export function setInEqualsOut<T extends InEqualsOutFields>(data: T, on: boolean): T {
  if (!on) {
    const { originalPorts, ...rest } = data;
    return { ...rest, ...(originalPorts ?? {}), inEqualsOut: false } as T;
  }
  if (data.inEqualsOut === true) return data;
  const originalPorts = { inputs: data.inputs, outputs: data.outputs };
  return { ...data, ...pairPortsByName(originalPorts), inEqualsOut: true, originalPorts };
}

export function createWire(id: string, source: string, sourceHandle: string, target: string, targetHandle: string): Wire {
  return { id, source, target, sourceHandle, targetHandle, arrow: 'forward' };
}

export function createFrame(position: Position, id: string = createId('group')): FrameNode {
  return {
    id,
    type: 'frame',
    position,
    ...DEFAULT_FRAME_SIZE,
    data: { title: translate('新分组'), color: PALETTE[0], opacity: 1, collapsed: false, manualSize: false },
  };
}
