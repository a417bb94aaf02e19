// Graphs the canvas test page can show, chosen by the page's URL.
import { createFrame, createTaskNode, createWire, DEFAULT_CUSTOM_NODE } from '../../../src/model/factories';
import type { FrameNode, Graph, GraphNode, NodeDefinition, Port, PortType, TaskNode, Viewport, Wire, WireArrow } from '../../../src/model/records';
import { createSampleProject } from '../../../src/files/sample';
import { createTable } from '../../../src/model/table';

const port = (id: string, type: PortType = 'list', name = id): Port => ({ id, name, type });

function node(id: string, x: number, y: number, definition: Partial<NodeDefinition> = {}, extra: Partial<TaskNode> = {}): TaskNode {
  return { ...createTaskNode(id, { ...DEFAULT_CUSTOM_NODE, title: id, ...definition }, { x, y }), ...extra };
}

function frame(id: string, x: number, y: number, width: number, height: number, data: Partial<FrameNode['data']> = {}): FrameNode {
  const created = createFrame({ x, y }, id);
  return { ...created, width, height, data: { ...created.data, title: id, manualSize: true, ...data } };
}

const wire = (id: string, source: string, sourceHandle: string, target: string, targetHandle: string, arrow: WireArrow = 'forward'): Wire => ({
  ...createWire(id, source, sourceHandle, target, targetHandle),
  arrow,
});

const collapse = (task: TaskNode): TaskNode => ({ ...task, data: { ...task.data, collapsed: true } });

const AT_ORIGIN: Viewport = { x: 40, y: 80, zoom: 1 };

/** One node of every drawn shape. */
function sizes(): Graph {
  return {
    viewport: AT_ORIGIN,
    nodes: [
      frame('group', 0, 420, 420, 220),
      frame('folded', 460, 420, 420, 220, { collapsed: true }),
      node('plain', 0, 0),
      node('ports', 260, 0, { inputs: [port('a'), port('b'), port('c')], outputs: [port('out')] }),
      collapse(node('closed', 520, 0, { inputs: [port('a'), port('b')] })),
      node('note', 780, 0, { kind: 'comment', glyph: 'comment', note: 'A comment', commentSize: { width: 260, height: 150 }, inputs: [port('comment-in', 'string', '')], outputs: [port('comment-out', 'string', '')] }),
      node('picture', 0, 200, { kind: 'image', glyph: 'image', imageSize: { width: 220, height: 170 } }),
      node('grid', 260, 200, { kind: 'table', glyph: 'table', table: createTable({ rows: 10_000, columns: 10_000 }), tableSize: { width: 344, height: 212 } }),
      node('bare-grid', 1000, 200, { kind: 'table', glyph: 'table', inputs: [port('rows')], table: createTable({ showTitle: false }), tableSize: { width: 200, height: 160 } }),
      node('dot', 660, 240, { kind: 'dot', glyph: 'dot', inputs: [port('dot-in')], outputs: [port('dot-out')] }),
      node('member', 24, 46, {}, { parentId: 'group' }),
      node('hidden', 24, 46, {}, { parentId: 'folded' }),
    ],
    edges: [],
  };
}

/** Two plain nodes: "anchor" at the origin and "mover" below and to the right of it. */
function snap(): Graph {
  return { viewport: AT_ORIGIN, nodes: [node('anchor', 0, 0), node('mover', 250, 120)], edges: [] };
}

const ARROWS: WireArrow[] = ['none', 'forward', 'reverse', 'both', 'parallel'];

/** One wire in each arrow style, each between its own two nodes. */
function arrows(): Graph {
  const nodes: GraphNode[] = [];
  const edges: Wire[] = [];
  ARROWS.forEach((arrow, row) => {
    nodes.push(node(`from-${arrow}`, 0, row * 110, { outputs: [port('out')] }), node(`to-${arrow}`, 420, row * 110 + 20, { inputs: [port('in')] }));
    edges.push(wire(`wire-${arrow}`, `from-${arrow}`, 'out', `to-${arrow}`, 'in', arrow));
  });
  return { viewport: AT_ORIGIN, nodes, edges };
}

/** A collapsed frame holding a wired pair, with one wire leaving it and one entering it. */
function collapsed(): Graph {
  return {
    viewport: AT_ORIGIN,
    nodes: [
      frame('box', 300, 0, 560, 260, { collapsed: true }),
      node('inside-a', 24, 46, { inputs: [port('in')], outputs: [port('out')] }, { parentId: 'box' }),
      node('inside-b', 300, 46, { inputs: [port('in'), port('extra')], outputs: [port('out')] }, { parentId: 'box' }),
      node('before', 0, 0, { outputs: [port('out')] }),
      node('after', 1000, 0, { inputs: [port('in')] }),
    ],
    edges: [
      wire('enter', 'before', 'out', 'inside-a', 'in'),
      wire('within', 'inside-a', 'out', 'inside-b', 'in'),
      wire('leave', 'inside-b', 'out', 'after', 'in'),
    ],
  };
}

/** A wired pair "a" -> "b", an unwired node "c" below "b", and an unwired dot "loose" below the wire. */
function connect(): Graph {
  return {
    viewport: AT_ORIGIN,
    nodes: [
      node('a', 0, 0, { outputs: [port('out')] }),
      node('b', 500, 0, { inputs: [port('in')] }),
      node('c', 500, 220, { inputs: [port('in')] }),
      node('loose', 250, 300, { kind: 'dot', glyph: 'dot', inputs: [port('dot-in')], outputs: [port('dot-out')] }),
    ],
    edges: [wire('w', 'a', 'out', 'b', 'in')],
  };
}

/** Cards in four accents: with ports, without, collapsed and selected, side by side. */
function looks(): Graph {
  const accents = ['#7faaf5', '#ae96f7', '#ee8ba4', '#eeb76b'];
  return {
    viewport: AT_ORIGIN,
    nodes: accents.flatMap((color, column) => [
      node(`ports-${column}`, column * 300, 0, { color, inputs: [port('in')] }),
      node(`plain-${column}`, column * 300, 160, { color }),
      collapse(node(`closed-${column}`, column * 300, 300, { color, inputs: [port('in')] })),
      node(`selected-${column}`, column * 300, 400, { color }, { selected: true }),
    ]),
    edges: [],
  };
}

/** "a" at the origin wired to "b" far to its right and a little lower, and "c" far below "b": at zoom 1 only "a" is in view. */
function far(): Graph {
  return {
    viewport: AT_ORIGIN,
    nodes: [node('a', 0, 0, { outputs: [port('out')] }), node('b', 6000, 400, { inputs: [port('in')] }), node('c', 6000, 3000, { inputs: [port('in')] })],
    edges: [wire('w', 'a', 'out', 'b', 'in')],
  };
}

/** `count` task nodes in a grid of rows of 50, each wired to the next. */
export function grid(count: number): Graph {
  const nodes: GraphNode[] = [];
  const edges: Wire[] = [];
  for (let index = 0; index < count; index += 1) {
    const column = index % 50;
    const row = Math.floor(index / 50);
    nodes.push(node(`n${index}`, column * 280, row * 160, { inputs: [port('in', 'int')], outputs: [port('out', 'int')] }));
    if (index > 0) edges.push(wire(`w${index}`, `n${index - 1}`, 'out', `n${index}`, 'in'));
  }
  return { nodes, edges };
}

function sample(): Graph {
  const { nodes, edges, viewport } = createSampleProject();
  return { nodes, edges, viewport };
}

/** The graph named by the page's query: fixture=sample|sizes|snap|arrows|collapsed|connect|looks|far|grid (with count=N)|empty. */
export function fixtureFor(query: URLSearchParams): Graph {
  switch (query.get('fixture')) {
    case 'sizes':
      return sizes();
    case 'snap':
      return snap();
    case 'arrows':
      return arrows();
    case 'collapsed':
      return collapsed();
    case 'connect':
      return connect();
    case 'looks':
      return looks();
    case 'far':
      return far();
    case 'grid':
      return grid(Math.max(1, Math.min(20_000, Number(query.get('count')) || 500)));
    case 'empty':
      return { nodes: [], edges: [] };
    default:
      return sample();
  }
}
