// The two screen-space hit tests of drawn wires: which wire a dot is dropped
// on, and which wires a selection rectangle crosses.
import { DOT_SIZE } from '../../model/records';
import {
  dotDropRadius,
  growRect,
  nearestPath,
  normaliseRect,
  pathsInRect,
  rectsMeet,
  segmentCount,
  NOTHING_PAINTED,
  type PaintedItems,
  type Point,
  type Rect,
  type SampledPath,
} from './hitGeometry';

const TASK_NODE = '.react-flow__node-task';
// Floating panels of the canvas: toolbar, view controls, legend, minimap.
const CANVAS_PANEL = '.react-flow__panel, .react-flow__controls, .react-flow__minimap, .wire-legend';

function boxOf(element: Element): Rect {
  const { left, top, right, bottom } = element.getBoundingClientRect();
  return { left, top, right, bottom };
}

function samplePath(path: SVGPathElement, zoom: number): SampledPath['sample'] {
  return (visit) => {
    const matrix = path.getScreenCTM();
    if (!matrix) return;
    const length = path.getTotalLength();
    const count = segmentCount(length, zoom);
    const screenPoint = (index: number): Point => {
      const { x, y } = path.getPointAtLength((length * index) / count);
      return { x: matrix.a * x + matrix.c * y + matrix.e, y: matrix.b * x + matrix.d * y + matrix.f };
    };
    let previous = screenPoint(0);
    for (let index = 1; index <= count; index += 1) {
      const next = screenPoint(index);
      if (visit(previous, next)) return;
      previous = next;
    }
  };
}

/**
 * The visible paths of the wires: first the painted ones, then those drawn as
 * elements, boxes read lazily as the search reaches them.
 */
function* wirePaths(canvas: Element, zoom: number, painted: PaintedItems): Generator<SampledPath> {
  yield* painted.wires;
  for (const group of canvas.querySelectorAll('.react-flow__edge')) {
    const id = group.getAttribute('data-id');
    if (id === null) continue;
    for (const path of group.querySelectorAll<SVGPathElement>('path.react-flow__edge-path')) {
      yield { id, box: boxOf(path), sample: samplePath(path, zoom) };
    }
  }
}

function isDisplayed(element: Element): boolean {
  return element.getClientRects().length > 0;
}

/** The wire a dot dropped at the window point lands on, if any; none over a task card. */
export function wireUnderDot(canvas: Element, point: Point, zoom: number, dotId?: string, painted: PaintedItems = NOTHING_PAINTED): string | undefined {
  for (const element of document.elementsFromPoint(point.x, point.y)) {
    const node = element.closest(TASK_NODE);
    if (node && (dotId === undefined || node.getAttribute('data-id') !== dotId)) return undefined;
    if (element.closest(CANVAS_PANEL)) return undefined;
  }
  const spot = { left: point.x, top: point.y, right: point.x, bottom: point.y };
  for (const card of painted.cards) {
    if (card.id !== dotId && rectsMeet(card.box, spot)) return undefined;
  }
  return nearestPath(wirePaths(canvas, zoom, painted), point, dotDropRadius(DOT_SIZE, zoom));
}

/** The wires a selection rectangle between two window points crosses; none when it touches a task node. */
export function wiresInBox(canvas: Element, start: Point, end: Point, zoom: number, painted: PaintedItems = NOTHING_PAINTED): Set<string> {
  const rect = normaliseRect(start, end);
  for (const card of painted.cards) {
    if (rectsMeet(card.box, rect)) return new Set();
  }
  for (const node of canvas.querySelectorAll(TASK_NODE)) {
    if (isDisplayed(node) && rectsMeet(boxOf(node), rect)) return new Set();
  }
  return pathsInRect(wirePaths(canvas, zoom, painted), growRect(rect, 1));
}

/**
 * Whether a drawn wire's output end lies on the left: its first path starts at
 * an x not greater than where it ends. `edge` is the wire's drawn element.
 */
export function wireOutputOnLeft(edge: Element): boolean {
  const path = edge.querySelector<SVGPathElement>('path.react-flow__edge-path');
  if (!path || typeof path.getTotalLength !== 'function') return true;
  const start = path.getPointAtLength(0);
  const end = path.getPointAtLength(path.getTotalLength());
  return start.x <= end.x;
}
