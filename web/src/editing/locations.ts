// Canvas locations: the main canvas, the project's further canvases and the
// inside of every packed node in them. Every edit reaches the project through
// `updateGraphAt`.
import { translate } from '../i18n';
import { nodeTitle } from '../model/factories';
import type { Graph, ProjectDocument, TaskNode } from '../model/records';
import { deleteNodes } from './deleting';
import { packedNodeAtPath, updateNestedGraph, type GraphOperation } from './nested';

export interface CanvasLocation {
  /** A canvas of the project's `canvases`; absent for the main canvas. */
  canvasId?: string;
  /** Packed-node ids, outer to inner; empty for the canvas itself. */
  path: readonly string[];
}

export const MAIN_LOCATION: CanvasLocation = Object.freeze({ path: Object.freeze([]) as readonly string[] });

/** The canvas id ("" for the main canvas) and the path ids, joined by "/". */
export function locationKey(location: CanvasLocation): string {
  return [location.canvasId ?? '', ...location.path].join('/');
}

/** True when `a` is `b` or lies nested inside it. */
export function isLocationWithin(a: CanvasLocation, b: CanvasLocation): boolean {
  if (a.canvasId !== b.canvasId || b.path.length > a.path.length) return false;
  return b.path.every((id, i) => a.path[i] === id);
}

/** The graph of a canvas: the project itself for the main canvas. */
export function canvasGraph(project: ProjectDocument, canvasId?: string): Graph | undefined {
  if (canvasId === undefined) return project;
  return project.canvases.find((canvas) => canvas.id === canvasId)?.graph;
}

/** The packed node whose inside the location shows; nothing for a canvas itself. */
export function packedNodeAt(project: ProjectDocument, location: CanvasLocation): TaskNode | undefined {
  const graph = canvasGraph(project, location.canvasId);
  return graph && packedNodeAtPath(graph, location.path);
}

export function graphAt(project: ProjectDocument, location: CanvasLocation): Graph | undefined {
  if (location.path.length === 0) return canvasGraph(project, location.canvasId);
  return packedNodeAt(project, location)?.data.subgraph;
}

export function locationTitle(project: ProjectDocument, location: CanvasLocation): string | undefined {
  if (location.path.length > 0) {
    const node = packedNodeAt(project, location);
    return node && (node.data.subgraph?.title || nodeTitle(node.data));
  }
  if (location.canvasId !== undefined) return project.canvases.find((canvas) => canvas.id === location.canvasId)?.title;
  return project.title || translate('主画布');
}

/**
 * Renames what the location shows: the project's title for the main canvas, a
 * canvas's title, or a nested graph's own title (the packed node keeps its).
 */
export function renameLocation(project: ProjectDocument, location: CanvasLocation, title: string): ProjectDocument {
  const next = title.trim();
  if (!next || next === locationTitle(project, location)) return project;
  if (location.canvasId !== undefined && location.path.length === 0) {
    const index = project.canvases.findIndex((canvas) => canvas.id === location.canvasId);
    if (index < 0) return project;
    const canvases = project.canvases.slice();
    canvases[index] = { ...canvases[index], title: next };
    return { ...project, canvases };
  }
  return updateGraphAt(project, location, (graph) => ({ ...graph, title: next }));
}

/**
 * Deletes what the location shows: a nested graph's packed node (with its
 * wires), a canvas, or the main canvas's contents (other canvases stay).
 */
export function deleteLocation(project: ProjectDocument, location: CanvasLocation): ProjectDocument {
  const { path } = location;
  if (path.length > 0) {
    if (!graphAt(project, location)) return project;
    const parent: CanvasLocation = { ...location, path: path.slice(0, -1) };
    return updateGraphAt(project, parent, (graph) => deleteNodes(graph, [path[path.length - 1]]));
  }
  if (location.canvasId !== undefined) {
    const canvases = project.canvases.filter((canvas) => canvas.id !== location.canvasId);
    return canvases.length === project.canvases.length ? project : { ...project, canvases };
  }
  const { title: _title, viewport: _viewport, ...rest } = project;
  return { ...rest, nodes: [], edges: [] };
}

/**
 * Applies a graph operation at a location. On the main canvas the operation
 * receives the whole project and what it returns is merged over it. Returns
 * the project itself when nothing changed or the location does not resolve.
 */
export function updateGraphAt(project: ProjectDocument, location: CanvasLocation, operation: GraphOperation): ProjectDocument {
  if (location.canvasId === undefined) return updateNestedGraph(project, location.path, operation);
  const index = project.canvases.findIndex((canvas) => canvas.id === location.canvasId);
  if (index < 0) return project;
  const canvas = project.canvases[index];
  const graph = updateNestedGraph(canvas.graph, location.path, operation);
  if (graph === canvas.graph) return project;
  const canvases = project.canvases.slice();
  canvases[index] = { ...canvas, graph };
  return { ...project, canvases };
}
