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
