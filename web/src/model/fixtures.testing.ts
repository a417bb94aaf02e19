// Small builders for the document model's tests.
import type { FrameNode, Graph, Port, PortType, ProjectDocument, TaskData, TaskNode, Template, Wire } from './records';

export function port(id: string, name = id, type: PortType = 'int'): Port {
  return { id, name, type };
}

export function taskData(overrides: Partial<TaskData> = {}): TaskData {
  return {
    format: 'kelvaris-node',
    version: 1,
    title: 'Task',
    kind: 'io',
    color: '#6edec4',
    opacity: 1,
    glyph: 'box',
    inputs: [],
    outputs: [],
    collapsed: false,
    ...overrides,
  };
}

export function task(id: string, overrides: Partial<TaskData> = {}, extra: Partial<TaskNode> = {}): TaskNode {
  return { id, type: 'task', position: { x: 0, y: 0 }, ...extra, data: taskData(overrides) };
}

export function frame(id: string, extra: Partial<FrameNode> = {}): FrameNode {
  return {
    id,
    type: 'frame',
    position: { x: 0, y: 0 },
    ...extra,
    width: 272,
    height: 146,
    data: { title: 'Group', color: '#7faaf5', opacity: 1, collapsed: false, manualSize: false },
  };
}

export function wire(id: string, source: string, sourceHandle: string, target: string, targetHandle: string): Wire {
  return { id, source, target, sourceHandle, targetHandle, arrow: 'forward' };
}

/** A packed inside with its Input and Output nodes carrying the given ports. */
export function inside(inputs: Port[], outputs: Port[], nodes: Graph['nodes'] = [], edges: Wire[] = []): Graph {
  return {
    nodes: [
      task('inlet', { title: 'Input', boundary: 'input', outputs: inputs }),
      task('outlet', { title: 'Output', boundary: 'output', inputs: outputs }),
      ...nodes,
    ],
    edges,
  };
}

export function template(id: string, overrides: Partial<Template> = {}): Template {
  const { collapsed: _collapsed, ...data } = taskData();
  return { ...data, id, ...overrides };
}

export function project(overrides: Partial<ProjectDocument> = {}): ProjectDocument {
  return {
    nodes: [],
    edges: [],
    format: 'kelvaris',
    version: 1,
    name: 'Project',
    templates: [],
    libraryGroups: [],
    customColors: [],
    canvases: [],
    ...overrides,
  };
}

/**
 * A chain of packed nodes `depth` levels deep below the main canvas, "packed-1"
 * to "packed-{depth}", the innermost holding `innermost` besides its boundary nodes.
 */
export function nestedProject(depth: number, innermost: Graph['nodes'] = []): ProjectDocument {
  let graph: Graph = inside([], [], innermost);
  for (let level = depth; level > 1; level -= 1) {
    graph = inside([], [], [task(`packed-${level}`, { title: `Level ${level}`, subgraph: graph })]);
  }
  return project({ nodes: depth > 0 ? [task('packed-1', { title: 'Level 1', subgraph: graph })] : innermost });
}

/** The path from the main canvas of `nestedProject` down to its level `level`. */
export function nestedPath(level: number): string[] {
  return Array.from({ length: level }, (_, i) => `packed-${i + 1}`);
}
