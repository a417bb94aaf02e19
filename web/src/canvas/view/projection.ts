// The projection of a graph's nodes into the records the canvas library draws.
// It runs whenever the graph changes, also on every drag move, so a node whose
// inputs are unchanged keeps its previous record: the library then skips it
// and its card does not re-render.
import {
  FRAME_PADDING_BOTTOM,
  FRAME_PADDING_X,
  TASK_NODE_WIDTH,
  type FrameData,
  type FrameNode,
  type GraphNode,
  type Port,
  type TaskData,
  type TaskNode,
} from '../../model/records';
import { nodeSize } from '../../model/size';
import { frameTitle, nodeTitle } from '../../model/factories';
import { childrenByParent, type EffectiveNodeState } from '../../editing/positions';
import { changedPlaces } from '../../editing/listChanges';
import { patchedKeys } from '../../editing/patchedMap';
import { translate } from '../../i18n';
import type { CanvasFlowNode, FrameFlowNode, FrameViewData, PortSide, TaskFlowNode, TaskViewData } from '../cards';
import { frameHandles, taskHandles } from '../cards/handleGeometry';

export type TaskPatch = Partial<TaskData>;
export type TaskUpdate = TaskPatch | ((data: TaskData) => TaskPatch);

/** The editor's handlers behind every card; the projection binds them to one node. */
export interface NodeActions {
  collapse(id: string): void;
  reorderPort(id: string, side: PortSide, portId: string, index: number): void;
  renamePort(id: string, side: PortSide, portId: string, name: string): void;
  updateTask(id: string, update: TaskUpdate): void;
  updateFrame(id: string, patch: Partial<FrameData>): void;
}

export interface FrameFigures {
  memberCount: number;
  hasGroups: boolean;
  minWidth: number;
  minHeight: number;
}

export type DrawnTaskNode = TaskFlowNode;
export type DrawnFrameNode = FrameFlowNode;
export type DrawnNode = CanvasFlowNode;

export const FRAME_MIN_SIZE = Object.freeze({ width: 200, height: 76 });
const SIZED_KINDS = new Set<TaskData['kind']>(['comment', 'image', 'table', 'dot']);
const NO_PORTS: Port[] = [];

export interface NodeProjectionInput {
  nodes: readonly GraphNode[];
  states: ReadonlyMap<string, EffectiveNodeState>;
  proxies: ReadonlyMap<string, { proxyInputs: Port[]; proxyOutputs: Port[] }>;
  unsavedTemplates: ReadonlySet<string>;
  cutNodes?: ReadonlySet<string>;
  actions: NodeActions;
}

/** What a drawn record was built from; equal inputs give an equal record. */
interface Inputs {
  node: GraphNode;
  opacity: number;
  hidden: boolean;
  unsaved: boolean;
  figures?: FrameFigures;
  proxyInputs: Port[];
  proxyOutputs: Port[];
}

interface CacheEntry {
  inputs: Inputs;
  drawn: DrawnNode;
}

/** Reused records of the previous projection, by node id; one per canvas and interface language. */
export type NodeProjectionCache = Map<string, CacheEntry>;

function samePorts(a: readonly Port[], b: readonly Port[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((port, index) => port.id === b[index].id && port.name === b[index].name && port.type === b[index].type);
}

function sameFigures(a: FrameFigures | undefined, b: FrameFigures | undefined): boolean {
  return (
    a === b ||
    (a !== undefined &&
      b !== undefined &&
      a.memberCount === b.memberCount &&
      a.hasGroups === b.hasGroups &&
      a.minWidth === b.minWidth &&
      a.minHeight === b.minHeight)
  );
}

// The library measures every node once it is drawn and the editor stores the
// measurement on the node. The library keeps its own measurement for a record it
// has seen, so a node that changed only in `measured` can keep its record.
function sameNode(a: GraphNode, b: GraphNode): boolean {
  if (a === b) return true;
  const fieldsA = a as unknown as Record<string, unknown>;
  const fieldsB = b as unknown as Record<string, unknown>;
  const keys = (fields: Record<string, unknown>) => Object.keys(fields).filter((key) => key !== 'measured');
  const keysA = keys(fieldsA);
  return keysA.length === keys(fieldsB).length && keysA.every((key) => key in fieldsB && Object.is(fieldsA[key], fieldsB[key]));
}

/** Inputs of the card's `data`: while they hold, a moved node keeps its data and its card is not redrawn. */
function sameData(a: Inputs, b: Inputs): boolean {
  return (
    a.node.type === b.node.type &&
    a.node.data === b.node.data &&
    (a.node.type !== 'frame' || a.node.preview === (b.node as FrameNode).preview) &&
    a.unsaved === b.unsaved &&
    sameFigures(a.figures, b.figures) &&
    samePorts(a.proxyInputs, b.proxyInputs) &&
    samePorts(a.proxyOutputs, b.proxyOutputs)
  );
}

function sameInputs(a: Inputs, b: Inputs): boolean {
  return sameNode(a.node, b.node) && a.opacity === b.opacity && a.hidden === b.hidden && sameData(a, b);
}

/** Member figures of a frame from its direct members, so a resize cannot cut into them. */
export function frameFigures(members: readonly GraphNode[] | undefined): FrameFigures {
  let minWidth: number = FRAME_MIN_SIZE.width;
  let minHeight: number = FRAME_MIN_SIZE.height;
  let hasGroups = false;
  for (const member of members ?? []) {
    const size = nodeSize(member);
    minWidth = Math.max(minWidth, member.position.x + size.width + FRAME_PADDING_X);
    minHeight = Math.max(minHeight, member.position.y + size.height + FRAME_PADDING_BOTTOM);
    if (member.type === 'frame') hasGroups = true;
  }
  return { memberCount: members?.length ?? 0, hasGroups, minWidth, minHeight };
}

function taskData(node: TaskNode, inputs: Inputs, actions: NodeActions): TaskViewData {
  const { id, data } = node;
  const callbacks: Pick<TaskViewData, 'toggleCollapsed' | 'reorderPort' | 'renamePort' | 'rename' | 'updateNote' | 'updateTable'> = {
    toggleCollapsed: () => actions.collapse(id),
    reorderPort: (side, portId, index) => actions.reorderPort(id, side, portId, index),
    renamePort: (side, portId, name) => actions.renamePort(id, side, portId, name),
    rename: (title) => actions.updateTask(id, { title }),
    updateNote: (note) => actions.updateTask(id, { note }),
    updateTable: (change) => actions.updateTask(id, (current) => (current.table ? { table: change(current.table) } : {})),
  };
  return { ...data, unsavedTemplate: inputs.unsaved, ...callbacks };
}

// Every record carries its drawn size as the library's measurement and its
// handle boxes: the library then culls and draws wires from the first commit,
// without mounting every card to measure it.
function drawTask(node: TaskNode, inputs: Inputs, data: TaskViewData): DrawnTaskNode {
  const drawnSize = nodeSize(node);
  const size = SIZED_KINDS.has(node.data.kind) ? drawnSize : undefined;
  const drawn: DrawnTaskNode = {
    ...node,
    type: 'task',
    style: { opacity: inputs.opacity },
    hidden: inputs.hidden,
    width: size?.width ?? TASK_NODE_WIDTH,
    measured: drawnSize,
    handles: taskHandles(node.data, drawnSize),
    zIndex: 2,
    dragHandle: node.data.kind === 'dot' ? '.dot-card' : '.task-card',
    ariaLabel: translate('节点：') + nodeTitle(node.data),
    data,
  };
  if (size) drawn.height = size.height;
  else delete drawn.height;
  return drawn;
}

function frameData(node: FrameNode, inputs: Inputs, actions: NodeActions): FrameViewData {
  const { id, data } = node;
  const frameData: FrameViewData = {
    ...data,
    ...inputs.figures!,
    proxyInputs: inputs.proxyInputs,
    proxyOutputs: inputs.proxyOutputs,
    toggleCollapsed: () => actions.collapse(id),
    rename: (title) => actions.updateFrame(id, { title }),
  };
  if (node.preview && !data.collapsed) frameData.preview = node.preview;
  return frameData;
}

function drawFrame(node: FrameNode, inputs: Inputs, data: FrameViewData): DrawnFrameNode {
  const size = nodeSize(node);
  return {
    ...node,
    type: 'frame',
    style: { opacity: inputs.opacity },
    hidden: inputs.hidden,
    width: size.width,
    height: size.height,
    measured: size,
    handles: frameHandles({ collapsed: node.data.collapsed, proxyInputs: inputs.proxyInputs, proxyOutputs: inputs.proxyOutputs }, size),
    zIndex: -1,
    dragHandle: '.frame-heading',
    ariaLabel: translate('分组：') + frameTitle(node.data),
    data,
  };
}

/** The last projection made with each cache, to patch when the next changes a few nodes. */
const lastProjections = new WeakMap<NodeProjectionCache, { input: NodeProjectionInput; drawn: DrawnNode[] }>();

/**
 * The places of `input.nodes` to draw again when the last projection with the
 * same cache can be patched: the same ids in the same order, a few records
 * replaced, none of them a frame or inside one (a frame is drawn from its
 * members), node states changed only for those records, and every other
 * input the same. Undefined when it cannot.
 */
function placesToPatch(last: { input: NodeProjectionInput } | undefined, input: NodeProjectionInput): number[] | undefined {
  if (!last) return undefined;
  const before = last.input;
  if (before.proxies !== input.proxies || before.unsavedTemplates !== input.unsavedTemplates || before.cutNodes !== input.cutNodes || before.actions !== input.actions) return undefined;
  const stateKeys = input.states === before.states ? undefined : patchedKeys(input.states, before.states);
  if (input.states !== before.states && !stateKeys) return undefined;
  const places = changedPlaces(before.nodes, input.nodes);
  if (!places) return undefined;
  const ids = new Set<string>();
  for (const place of places) {
    const old = before.nodes[place];
    const node = input.nodes[place];
    if (old.type === 'frame' || node.type === 'frame' || old.parentId !== undefined || node.parentId !== undefined) return undefined;
    ids.add(node.id);
  }
  if (stateKeys) for (const id of stateKeys) if (!ids.has(id)) return undefined;
  return places;
}

/**
 * The drawn record of every node, in graph order. Records whose inputs did not
 * change since the previous call with the same cache are returned as they were;
 * a node that only moved keeps its `data`, so its card is not redrawn. When a
 * few nodes changed, only they are looked at.
 */
export function projectNodes(input: NodeProjectionInput, cache: NodeProjectionCache): DrawnNode[] {
  const { nodes, states, proxies, unsavedTemplates, cutNodes, actions } = input;
  // Only frames need their members; most edits of a large canvas touch few nodes.
  let members: Map<string, GraphNode[]> | undefined;
  const projectOne = (node: GraphNode): DrawnNode => {
    const state = states.get(node.id);
    const opacity = (state?.opacity ?? node.data.opacity) * (cutNodes?.has(node.id) ? 0.5 : 1);
    const hidden = state?.collapsedAncestor !== undefined;
    const cached = cache.get(node.id);
    if (node.type === 'task') {
      const unsaved = node.data.templateId !== undefined && unsavedTemplates.has(node.data.templateId);
      // The same task record with the same marks: nothing else goes into its drawing.
      const kept = cached?.inputs;
      if (kept && kept.node === node && kept.opacity === opacity && kept.hidden === hidden && kept.unsaved === unsaved) return cached!.drawn;
    }
    const proxy = node.type === 'frame' ? proxies.get(node.id) : undefined;
    if (node.type === 'frame') members ??= childrenByParent(nodes);
    const inputs: Inputs = {
      node,
      opacity,
      hidden,
      unsaved: node.type === 'task' && node.data.templateId !== undefined && unsavedTemplates.has(node.data.templateId),
      figures: node.type === 'frame' ? frameFigures(members!.get(node.id)) : undefined,
      proxyInputs: proxy?.proxyInputs ?? NO_PORTS,
      proxyOutputs: proxy?.proxyOutputs ?? NO_PORTS,
    };
    if (cached && sameInputs(cached.inputs, inputs)) {
      cached.inputs = inputs;
      return cached.drawn;
    }
    const keptData = cached && sameData(cached.inputs, inputs) ? cached.drawn.data : undefined;
    const drawn =
      node.type === 'task'
        ? drawTask(node, inputs, (keptData as TaskViewData | undefined) ?? taskData(node, inputs, actions))
        : drawFrame(node, inputs, (keptData as FrameViewData | undefined) ?? frameData(node, inputs, actions));
    cache.set(node.id, { inputs, drawn });
    return drawn;
  };
  const last = lastProjections.get(cache);
  const places = placesToPatch(last, input);
  let drawnNodes: DrawnNode[];
  if (places) {
    drawnNodes = last!.drawn.slice();
    for (const place of places) drawnNodes[place] = projectOne(nodes[place]);
  } else {
    drawnNodes = nodes.map(projectOne);
    // Every node's id is in the cache now: more entries than nodes means some left.
    if (cache.size > nodes.length) {
      const ids = new Set(nodes.map((node) => node.id));
      for (const id of cache.keys()) if (!ids.has(id)) cache.delete(id);
    }
  }
  lastProjections.set(cache, { input, drawn: drawnNodes });
  return drawnNodes;
}
