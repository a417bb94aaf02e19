// Geometry and colours of the canvas minimap: which part of the canvas it
// shows, where the view rectangle lies in it, and the colour of each node.
import { boundsOfBoxes } from '../../editing/view';
import type { Box } from '../../model/records';

/** The minimap keeps this many of its own pixels around its content. */
const MINIMAP_OFFSET = 5;

export interface MinimapView extends Box {
  /** Flow units per minimap pixel. */
  scale: number;
}

/** The canvas area the minimap shows: the nodes and the view, centred, with a margin, at the minimap's aspect ratio. */
export function minimapView(nodes: Box | undefined, view: Box, size: { width: number; height: number }): MinimapView {
  const content = nodes ? boundsOfBoxes([nodes, view])! : view;
  const scale = Math.max(content.width / size.width, content.height / size.height);
  const width = scale * size.width;
  const height = scale * size.height;
  const offset = MINIMAP_OFFSET * scale;
  return {
    x: content.x - (width - content.width) / 2 - offset,
    y: content.y - (height - content.height) / 2 - offset,
    width: width + offset * 2,
    height: height + offset * 2,
    scale,
  };
}

/** Milliseconds the shown area rests before a bitmap moved with it is painted for it. */
export const PAINT_AT_REST = 150;

/** A scale about the bitmap's top-left corner, then a shift in minimap pixels. */
export interface Placement {
  x: number;
  y: number;
  scale: number;
}

/**
 * Where a bitmap painted for the area `painted` goes so that its content lies
 * where the area `shown` puts it: while the shown area moves, the last bitmap
 * is moved with it rather than painted again box by box.
 */
export function bitmapPlacement(painted: MinimapView, shown: MinimapView): Placement {
  return { x: (painted.x - shown.x) / shown.scale, y: (painted.y - shown.y) / shown.scale, scale: painted.scale / shown.scale };
}

/** A rectangle of whole device pixels of the minimap's bitmap. */
export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The whole device pixels a box covers in the minimap, its outline (`stroke` flow units wide) and smoothed edge included. */
export function boxPixels(box: Box, shown: MinimapView, ratio: number, stroke: number): PixelRect {
  const factor = ratio / shown.scale;
  const left = Math.floor((box.x - stroke / 2 - shown.x) * factor) - 1;
  const top = Math.floor((box.y - stroke / 2 - shown.y) * factor) - 1;
  const right = Math.ceil((box.x + box.width + stroke / 2 - shown.x) * factor) + 1;
  const bottom = Math.ceil((box.y + box.height + stroke / 2 - shown.y) * factor) + 1;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** The most boxes an edit may change for the minimap to repaint only around them. */
export const MINIMAP_PARTIAL_LIMIT = 8;

/**
 * The pixels to paint again when `next` replaces `previous`, both drawn in
 * order into the same shown area: where each changed box was and where it is
 * now. Undefined when the whole bitmap is to be painted again: the lists
 * differ in length or in more than `MINIMAP_PARTIAL_LIMIT` boxes.
 */
export function changedPixels<B extends Box>(
  previous: readonly B[],
  next: readonly B[],
  same: (a: B, b: B) => boolean,
  shown: MinimapView,
  ratio: number,
  stroke: number,
): PixelRect[] | undefined {
  if (previous.length !== next.length) return undefined;
  const rects: PixelRect[] = [];
  for (let index = 0; index < next.length; index += 1) {
    const before = previous[index];
    const after = next[index];
    if (before === after || same(before, after)) continue;
    if (rects.length >= MINIMAP_PARTIAL_LIMIT * 2) return undefined;
    rects.push(boxPixels(before, shown, ratio, stroke), boxPixels(after, shown, ratio, stroke));
  }
  return rects;
}

/** True when the pixels of a box (as `boxPixels` gives them) meet the rectangle. */
export function meetsPixels(box: Box, rect: PixelRect, shown: MinimapView, ratio: number, stroke: number): boolean {
  const factor = ratio / shown.scale;
  return (
    Math.floor((box.x - stroke / 2 - shown.x) * factor) - 1 < rect.x + rect.width &&
    Math.ceil((box.x + box.width + stroke / 2 - shown.x) * factor) + 1 > rect.x &&
    Math.floor((box.y - stroke / 2 - shown.y) * factor) - 1 < rect.y + rect.height &&
    Math.ceil((box.y + box.height + stroke / 2 - shown.y) * factor) + 1 > rect.y
  );
}

/** The shade outside the view rectangle: the whole minimap with the view cut out. */
export function maskPath(shown: MinimapView, view: Box): string {
  const offset = MINIMAP_OFFSET * shown.scale;
  return (
    `M${shown.x - offset},${shown.y - offset}h${shown.width + offset * 2}v${shown.height + offset * 2}h${-shown.width - offset * 2}z ` +
    `M${view.x},${view.y}h${view.width}v${view.height}h${-view.width}z`
  );
}

const HEX = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

/**
 * `share` percent of `color` over `base`, mixed in sRGB: the value of
 * color-mix(in srgb, color share%, base). Colours other than #rrggbb are
 * returned unmixed.
 */
export function mixColor(color: string, share: number, base: string): string {
  const a = HEX.exec(color);
  const b = HEX.exec(base);
  if (!a || !b) return color;
  const part = share / 100;
  const channel = (index: number) =>
    Math.round(parseInt(a[index], 16) * part + parseInt(b[index], 16) * (1 - part))
      .toString(16)
      .padStart(2, '0');
  return `#${channel(1)}${channel(2)}${channel(3)}`;
}

const FRAME_BASE = '#17232b';

/** How a node is drawn in the minimap: frames in a faint mix of their colour, tasks in their colour. */
export function minimapColors(type: string | undefined, color: string): { fill: string; stroke: string } {
  if (type === 'frame') return { fill: mixColor(color, 22, FRAME_BASE), stroke: mixColor(color, 55, FRAME_BASE) };
  return { fill: color, stroke: color };
}
