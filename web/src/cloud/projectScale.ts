// The size sample that opening and saving a project report to telemetry.
import type { Graph, ProjectDocument } from '../model/records';
import { telemetryRecorder } from '../telemetry/recorder';

export interface ProjectScale {
  nodes: number;
  edges: number;
  canvases: number;
  templates: number;
}

function addGraph(total: { nodes: number; edges: number }, graph: Graph): void {
  // An explicit stack: nesting depth is bounded by the reader, but a sample
  // must never be the thing that overflows.
  const pending: Graph[] = [graph];
  for (let next = pending.pop(); next; next = pending.pop()) {
    total.nodes += next.nodes.length;
    total.edges += next.edges.length;
    for (const node of next.nodes) if (node.type === 'task' && node.data.subgraph) pending.push(node.data.subgraph);
  }
}

/** Nodes and wires over the main canvas, every further canvas and every packed node's inside. */
export function projectScale(project: ProjectDocument): ProjectScale {
  const total = { nodes: 0, edges: 0 };
  addGraph(total, project);
  for (const canvas of project.canvases) addGraph(total, canvas.graph);
  return { ...total, canvases: project.canvases.length + 1, templates: project.templates.length };
}

/** The size class in KiB: the next power of two at or above the size, 1 for up to 1 KiB. */
export function sizeBucketKib(bytes: number): number {
  const kib = Math.max(1, bytes / 1024);
  return 2 ** Math.ceil(Math.log2(kib));
}

export function recordProjectScale(project: ProjectDocument, bytes?: number): void {
  const attributes: Record<string, unknown> = { metric: 'project.scale', ...projectScale(project) };
  if (bytes !== undefined) attributes.size_bucket_kib = sizeBucketKib(bytes);
  attributes.sample_rate = 1;
  telemetryRecorder.record('performance', attributes);
}
