// Capture of what the canvas draws right now: detached copies of the node
// cards and wire paths, placed in flow units, so later edits never reach the export.
import { capturePictures, type CapturedPicture } from './pictureWait';
import { paddedBounds, type ContentExtent, type ExportBounds } from './size';

const SVG_NS = 'http://www.w3.org/2000/svg';
/** Elements whose scroll position is part of how a card looks. */
export const SCROLLED_SELECTOR = '.table-grid, .comment-note';

export interface ScrollOffset {
  x: number;
  y: number;
}

export interface CapturedNode {
  /** A detached copy of the drawn node. */
  element: HTMLElement;
  /** Top-left corner in flow units. */
  x: number;
  y: number;
  /** Scroll offsets of its table grids and comment notes, in document order. */
  scroll: ScrollOffset[];
  /** The pictures its card shows or is still drawing, in document order. */
  pictures?: CapturedPicture[];
}

export interface CanvasSnapshot {
  /** The content box plus `EXPORT_PADDING`, whole flow units. */
  bounds: ExportBounds;
  nodes: CapturedNode[];
  /** The canvas's marker definitions and a copy of every drawn wire path. */
  wires: SVGSVGElement;
  background: string;
}

/** The horizontal scale of a computed CSS transform ("none" is 1); NaN when unreadable. */
export function transformScale(transform: string): number {
  const text = transform.trim();
  if (text === 'none' || text === '') return 1;
  const match = /^matrix(3d)?\(([^)]*)\)$/.exec(text);
  if (!match) return Number.NaN;
  const values = match[2].split(',').map(Number);
  if (values.length !== (match[1] ? 16 : 6)) return Number.NaN;
  return Math.hypot(values[0], values[1]);
}

function zIndexOf(style: CSSStyleDeclaration): number {
  const value = Number(style.zIndex);
  return Number.isFinite(value) ? Math.max(0, value) : 0;
}

/** A copy of a drawn node without selection, focus, placement or resize controls. */
export function cleanNodeCopy(element: HTMLElement, zIndex: number): HTMLElement {
  const copy = element.cloneNode(true) as HTMLElement;
  copy.classList.remove('selected', 'dragging');
  copy.removeAttribute('tabindex');
  copy.style.transform = 'none';
  copy.style.zIndex = String(zIndex);
  for (const control of copy.querySelectorAll('.react-flow__resize-control')) control.remove();
  return copy;
}

function isShown(box: DOMRect, style: CSSStyleDeclaration): boolean {
  return box.width > 0 && box.height > 0 && style.visibility === 'visible' && Number(style.opacity) !== 0;
}

class Extent {
  minX = Infinity;
  minY = Infinity;
  maxX = -Infinity;
  maxY = -Infinity;

  add(x: number, y: number, width: number, height: number): void {
    this.minX = Math.min(this.minX, x);
    this.minY = Math.min(this.minY, y);
    this.maxX = Math.max(this.maxX, x + width);
    this.maxY = Math.max(this.maxY, y + height);
  }

  get value(): ContentExtent {
    return { minX: this.minX, minY: this.minY, maxX: this.maxX, maxY: this.maxY };
  }
}

function captureNodes(viewport: HTMLElement, zoom: number, extent: Extent): CapturedNode[] {
  const origin = viewport.getBoundingClientRect();
  const view = viewport.ownerDocument.defaultView!;
  const nodes: CapturedNode[] = [];
  for (const element of viewport.querySelectorAll<HTMLElement>('.react-flow__node')) {
    const box = element.getBoundingClientRect();
    const style = view.getComputedStyle(element);
    if (!isShown(box, style)) continue;
    const x = (box.left - origin.left) / zoom;
    const y = (box.top - origin.top) / zoom;
    extent.add(x, y, box.width / zoom, box.height / zoom);
    const scroll = [...element.querySelectorAll<HTMLElement>(SCROLLED_SELECTOR)].map((scrolled) => ({
      x: scrolled.scrollLeft,
      y: scrolled.scrollTop,
    }));
    nodes.push({ element: cleanNodeCopy(element, zIndexOf(style)), x, y, scroll, pictures: capturePictures(element) });
  }
  return nodes;
}

/** Opacity as drawn: the path's own times that of its wire group (a pending cut halves it). */
function drawnOpacity(path: Element, viewport: Element): number {
  const view = path.ownerDocument.defaultView!;
  let opacity = 1;
  for (let at: Element | null = path; at && at !== viewport; at = at.parentElement) {
    const value = Number(view.getComputedStyle(at).opacity);
    if (Number.isFinite(value)) opacity *= value;
  }
  return opacity;
}

/** Copies a wire path with the look it has when not selected, written inline. */
function copyWirePath(path: SVGPathElement, viewport: Element): SVGPathElement {
  const view = path.ownerDocument.defaultView!;
  // A selected wire is drawn thicker; read its plain look. Nothing paints in between.
  const group = path.closest('.react-flow__edge');
  const selected = group?.classList.contains('selected') ?? false;
  if (selected) group!.classList.remove('selected');
  try {
    const style = view.getComputedStyle(path);
    const copy = path.cloneNode(false) as SVGPathElement;
    copy.removeAttribute('id');
    copy.removeAttribute('style');
    copy.setAttribute('fill', 'none');
    copy.style.stroke = style.stroke;
    copy.style.strokeWidth = style.strokeWidth;
    copy.style.strokeDasharray = style.strokeDasharray;
    copy.style.opacity = String(drawnOpacity(path, viewport));
    return copy;
  } finally {
    if (selected) group!.classList.add('selected');
  }
}

function captureWires(canvas: HTMLElement, viewport: HTMLElement, extent: Extent): SVGSVGElement {
  const svg = canvas.ownerDocument.createElementNS(SVG_NS, 'svg');
  for (const defs of canvas.querySelectorAll('.wire-markers defs')) svg.append(defs.cloneNode(true));
  // Every lane of every wire; the interaction bands carry another class.
  for (const path of viewport.querySelectorAll<SVGPathElement>('.react-flow__edge-path')) {
    svg.append(copyWirePath(path, viewport));
    if (typeof path.getBBox !== 'function') continue;
    const box = path.getBBox();
    extent.add(box.x, box.y, box.width, box.height);
  }
  return svg;
}

/** Every picture of the snapshot's cards, in the cards' order. */
export function snapshotPictures(snapshot: CanvasSnapshot): CapturedPicture[] {
  return snapshot.nodes.flatMap((node) => node.pictures ?? []);
}

/**
 * A snapshot of the canvas whose outer element is given, or nothing when no
 * node is drawn visibly (nothing to export).
 */
export function captureCanvas(canvas: HTMLElement): CanvasSnapshot | undefined {
  const viewport = canvas.querySelector<HTMLElement>('.react-flow__viewport');
  const view = canvas.ownerDocument.defaultView;
  if (!viewport || !view) return undefined;
  const zoom = transformScale(view.getComputedStyle(viewport).transform);
  if (!Number.isFinite(zoom) || zoom <= 0) return undefined;

  const extent = new Extent();
  const nodes = captureNodes(viewport, zoom, extent);
  if (nodes.length === 0) return undefined;
  const wires = captureWires(canvas, viewport, extent);
  return {
    bounds: paddedBounds(extent.value),
    nodes,
    wires,
    background: view.getComputedStyle(canvas).backgroundColor,
  };
}
