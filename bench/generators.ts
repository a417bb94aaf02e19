// Building blocks the benchmarks share: synthetic nodes and projects, and
// medians of repeated timings.
import type { FrameNode, GraphNode, Port, Position, ProjectDocument, TaskNode, Viewport, Wire } from '../web/src/model/records';

export function port(id: string, name: string): Port {
  return { id, name, type: 'list' };
}

/** A task node with two list inputs and one output; `extra` overrides any of its data. */
export function taskNode(id: string, title: string, position: Position, extra: Partial<TaskNode['data']> = {}, parentId?: string): TaskNode {
  return {
    id,
    type: 'task',
    position,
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

/** Frame `group-{index}`; every odd one sits inside the one before, so frames nest. */
export function nestedFrame(index: number, position: Position, width: number, height: number): FrameNode {
  return {
    id: `group-${index}`,
    type: 'frame',
    position,
    ...(index % 2 === 1 ? { parentId: `group-${index - 1}` } : {}),
    width,
    height,
    data: { title: `Group ${index}`, color: '#7faaf5', opacity: 1, collapsed: false, manualSize: false },
  };
}

/** A project named "Bench" with no templates, groups, colours or canvases unless `extra` gives them. */
export function benchProject(nodes: GraphNode[], edges: Wire[], extra: Partial<ProjectDocument> = {}): ProjectDocument {
  return { format: 'kelvaris', version: 1, name: 'Bench', nodes, edges, templates: [], libraryGroups: [], customColors: [], canvases: [], ...extra };
}

/** Columns of the grid projects. */
export const GRID_COLUMNS = 100;

/**
 * `count` task nodes in rows of 100 (or `columns`), 280 by 160 flow units
 * apart, each wired to the next: `count - 1` wires. Named as the user would:
 * "Step" and a number.
 */
export function gridProject(count: number, viewport?: Viewport, columns = GRID_COLUMNS): ProjectDocument {
  const nodes: GraphNode[] = [];
  const edges: Wire[] = [];
  for (let i = 0; i < count; i += 1) {
    const position = { x: (i % columns) * 280, y: Math.floor(i / columns) * 160 };
    nodes.push(taskNode(`node-${i}`, `Step ${i}`, position, { color: '#7faaf5', inputs: [port('in-a', 'Rows'), port('in-b', 'Options')], outputs: [port('out', 'Result')] }));
    if (i > 0) edges.push({ id: `wire-${i}`, source: `node-${i - 1}`, sourceHandle: 'out', target: `node-${i}`, targetHandle: 'in-a', arrow: 'forward' });
  }
  return benchProject(nodes, edges, viewport ? { viewport } : {});
}

/** Milliseconds as printed: one decimal. */
export const ms = (value: number) => +value.toFixed(1);
/** `value` over `base`, two decimals; a base too small to time counts as 0.0001. */
export const ratio = (value: number, base: number) => +(value / Math.max(base, 0.0001)).toFixed(2);

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Median milliseconds of `runs` calls, after one warm-up call so the first size is not charged for compilation. */
export function medianTime(runs: number, run: () => void): number {
  run();
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  return median(times);
}
