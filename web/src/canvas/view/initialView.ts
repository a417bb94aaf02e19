// The view a freshly mounted canvas opens at: the graph's own viewport, or,
// without one, the nodes fitted into the pane as the library's fit would.
import { getViewportForBounds } from '@xyflow/react';
import { boundsOfBoxes, canvasPositions } from '../../editing/view';
import { effectiveNodeStates } from '../../editing/positions';
import { MIN_ZOOM, type Box, type Graph, type Size, type Viewport } from '../../model/records';
import { nodeSize } from '../../model/size';
import { FIT_VIEW_OPTIONS } from './options';

export interface InitialView {
  viewport?: Viewport;
  /** Left to the library: the pane's size was not known at mount. */
  fit: boolean;
}

/**
 * The view with every shown node fitted into the pane, as the library's fit
 * would give it, from each node's drawn size; nothing without nodes.
 */
export function fittedViewport(graph: Pick<Graph, 'nodes'>, pane: Size): Viewport | undefined {
  const states = effectiveNodeStates(graph.nodes);
  const positions = canvasPositions(graph.nodes);
  const boxes: Box[] = [];
  for (const node of graph.nodes) {
    if (states.get(node.id)?.collapsedAncestor !== undefined) continue;
    boxes.push({ ...positions.get(node.id)!, ...nodeSize(node) });
  }
  const bounds = boundsOfBoxes(boxes);
  return bounds && getViewportForBounds(bounds, pane.width, pane.height, MIN_ZOOM, FIT_VIEW_OPTIONS.maxZoom, FIT_VIEW_OPTIONS.padding);
}

/**
 * Computing the fit here, with every node at its drawn size, lets the first
 * drawing show the fitted view; the library would fit only after measuring.
 */
export function initialView(graph: Graph, pane: Size): InitialView {
  if (graph.viewport) return { viewport: graph.viewport, fit: false };
  if (graph.nodes.length === 0) return { fit: false };
  if (pane.width <= 0 || pane.height <= 0) return { fit: true };
  const viewport = fittedViewport(graph, pane);
  return viewport ? { viewport, fit: false } : { fit: false };
}
