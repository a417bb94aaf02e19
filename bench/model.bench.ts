// Growth of the document reader and writer: each step timed against plain
// JSON.parse / JSON.stringify of the same text in the same run, so a ratio
// that climbs with the node count points at a step that is worse than linear.
import { it } from 'vitest';
import { parseProjectText } from '../web/src/model/read';
import type { Graph, GraphNode, Port, ProjectDocument, TaskNode, Wire } from '../web/src/model/records';
import { normalizeProject, serializeProject } from '../web/src/model/write';

const SIZES = [1_000, 5_000];
const RUNS = 5;

function port(id: string, name: string): Port {
  return { id, name, type: 'list' };
}

function taskNode(id: string, title: string, extra: Partial<TaskNode['data']> = {}, parentId?: string): TaskNode {
  return {
    id,
    type: 'task',
    position: { x: 10, y: 20 },
    ...(parentId ? { parentId } : {}),
    data: {
      format: 'kelvaris-node',
      version: 1,
      title,
      kind: 'io',
      color: '#6edec4',
      opacity: 1,
      glyph: 'box',
      inputs: [port('in-a', 'A'), port('in-b', 'B')],
      outputs: [port('out', 'Out')],
      collapsed: false,
      ...extra,
    },
  };
}

/** A packed inside `levels` deep, with a few ordinary nodes on each level. */
function packedInside(levels: number): Graph {
  const inlet = taskNode('inlet', 'Input', { boundary: 'input', inputs: [], outputs: [port('p-in', 'Rows')] });
  const outlet = taskNode('outlet', 'Output', { boundary: 'output', inputs: [port('p-out', 'Rows')], outputs: [] });
  const nodes: GraphNode[] = [inlet, outlet, taskNode('inner-1', 'Inner'), taskNode('inner-2', 'Inner')];
  const edges: Wire[] = [
    { id: 'w-in', source: 'inlet', sourceHandle: 'p-in', target: 'inner-1', targetHandle: 'in-a', arrow: 'forward' },
    { id: 'w-mid', source: 'inner-1', sourceHandle: 'out', target: 'inner-2', targetHandle: 'in-a', arrow: 'none' },
    { id: 'w-out', source: 'inner-2', sourceHandle: 'out', target: 'outlet', targetHandle: 'p-out', arrow: 'forward' },
  ];
  if (levels > 1) {
    nodes.push(taskNode('deeper', 'Packed', { inputs: [port('p-in', 'Rows')], outputs: [port('p-out', 'Rows')], subgraph: packedInside(levels - 1) }));
  }
  return { nodes, edges };
}

/** `count` task nodes in nested frames, a ring of `count` wires, a few packed nodes and templates. */
function generateProject(count: number): ProjectDocument {
  const nodes: GraphNode[] = [];
  const frameCount = Math.ceil(count / 50);
  for (let f = 0; f < frameCount; f += 1) {
    nodes.push({
      id: `group-${f}`,
      type: 'frame',
      position: { x: f * 400, y: 0 },
      ...(f % 2 === 1 ? { parentId: `group-${f - 1}` } : {}),
      width: 360,
      height: 900,
      data: { title: `Group ${f}`, color: '#7faaf5', opacity: 1, collapsed: false, manualSize: false },
    });
  }
  const edges: Wire[] = [];
  for (let i = 0; i < count; i += 1) {
    const id = `node-${i}`;
    const packed = i % 500 === 0;
    const extra = packed
      ? { inputs: [port('p-in', 'Rows')], outputs: [port('p-out', 'Rows')], subgraph: packedInside(4) }
      : { templateId: i % 7 === 0 ? 'template-load' : undefined };
    nodes.push(taskNode(id, packed ? 'Packed' : `Task ${i % 97}`, extra, `group-${Math.floor(i / 50)}`));
  }
  const inPort = (i: number) => (i % 500 === 0 ? 'p-in' : 'in-a');
  const outPort = (i: number) => (i % 500 === 0 ? 'p-out' : 'out');
  for (let i = 0; i < count; i += 1) {
    const next = (i + 1) % count;
    edges.push({ id: `link-${i}`, source: `node-${i}`, sourceHandle: outPort(i), target: `node-${next}`, targetHandle: inPort(next), arrow: 'forward' });
  }
  const { collapsed: _collapsed, ...loadDefinition } = taskNode('x', 'Load').data;
  return {
    title: 'Bench',
    nodes,
    edges,
    format: 'kelvaris',
    version: 1,
    name: 'Bench',
    templates: [{ ...loadDefinition, id: 'template-load' }, { ...loadDefinition, title: 'Task 3', id: 'template-3' }],
    libraryGroups: [],
    customColors: [],
    canvases: [],
  };
}

function median(run: () => void): number {
  run(); // warm-up, so the first size is not charged for compilation
  const times: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b)[Math.floor(RUNS / 2)];
}

it('reader and writer grow linearly', () => {
  const rows: Record<string, string | number>[] = [];
  for (const count of SIZES) {
    const text = JSON.stringify(generateProject(count), null, 2);
    const project = parseProjectText(text);
    const parseMs = median(() => JSON.parse(text));
    const readMs = median(() => parseProjectText(text));
    const stringifyMs = median(() => JSON.stringify(project, null, 2));
    const writeMs = median(() => serializeProject(normalizeProject(project), true));
    rows.push({
      nodes: count,
      'text KiB': Math.round(text.length / 1024),
      'JSON.parse ms': +parseMs.toFixed(2),
      'read ms': +readMs.toFixed(2),
      'read / parse': +(readMs / parseMs).toFixed(1),
      'JSON.stringify ms': +stringifyMs.toFixed(2),
      'write ms': +writeMs.toFixed(2),
      'write / stringify': +(writeMs / stringifyMs).toFixed(1),
    });
  }
  console.table(rows);
});
