// Growth of the document reader and writer: each step timed against plain
// JSON.parse / JSON.stringify of the same text in the same run, so a ratio
// that climbs with the node count points at a step that is worse than linear.
import { it } from 'vitest';
import { parseProjectText } from '../web/src/model/read';
import type { Graph, GraphNode, ProjectDocument, TaskNode, Wire } from '../web/src/model/records';
import { normalizeProject, serializeProject } from '../web/src/model/write';
import { benchProject, medianTime, nestedFrame, port, taskNode as benchTask } from './generators';

const SIZES = [1_000, 5_000];
const RUNS = 5;

function taskNode(id: string, title: string, extra: Partial<TaskNode['data']> = {}, parentId?: string): TaskNode {
  return benchTask(id, title, { x: 10, y: 20 }, extra, parentId);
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
    nodes.push(nestedFrame(f, { x: f * 400, y: 0 }, 360, 900));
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
  return benchProject(nodes, edges, {
    title: 'Bench',
    templates: [{ ...loadDefinition, id: 'template-load' }, { ...loadDefinition, title: 'Task 3', id: 'template-3' }],
  });
}

const median = (run: () => void) => medianTime(RUNS, run);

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
