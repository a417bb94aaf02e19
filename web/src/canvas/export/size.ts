// Image size planning for the PNG export: pure arithmetic, no DOM.

/** Starting value (percent) of both margin fields of the export dialog. */
export const PNG_DEFAULT_MARGIN = 8;
/** Largest image width and height in pixels. */
export const PNG_MAX_SIDE = 8192;
/** Largest width x height in pixels. */
export const PNG_MAX_PIXELS = 16_777_216;
/** Flow units added around the content on every side. */
export const EXPORT_PADDING = 16;
/** Image pixels per flow unit when the limits allow. */
export const PREFERRED_SCALE = 2;

const BISECTION_ROUNDS = 32;
// Drawn edges land a hair off whole units after zooming; this keeps 9.9995 at 10.
const EDGE_TOLERANCE = 0.001;

/** Content box in flow units. */
export interface ExportBounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ExportSize {
  /** Pixels of the final image, margins included. */
  width: number;
  height: number;
  /** Image pixels per flow unit. */
  scale: number;
  /** Pixels added on the left and right. */
  marginX: number;
  /** Pixels added on the top and bottom. */
  marginY: number;
}

/** Extent of the drawn content, in flow units. */
export interface ContentExtent {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

/** Whole-unit bounds around the content with `EXPORT_PADDING` on every side. */
export function paddedBounds({ minX, minY, maxX, maxY }: ContentExtent): ExportBounds {
  const x = Math.floor(minX + EDGE_TOLERANCE) - EXPORT_PADDING;
  const y = Math.floor(minY + EDGE_TOLERANCE) - EXPORT_PADDING;
  return {
    x,
    y,
    width: Math.ceil(maxX - EDGE_TOLERANCE) + EXPORT_PADDING - x,
    height: Math.ceil(maxY - EDGE_TOLERANCE) + EXPORT_PADDING - y,
  };
}

/** The image size at one scale, before any limit is applied. */
export function exportSizeAt(bounds: ExportBounds, horizontal: number, vertical: number, scale: number): ExportSize {
  const width = Math.ceil(bounds.width * scale);
  const height = Math.ceil(bounds.height * scale);
  // Math.round rounds halves up, which is what the margins want (they are never negative).
  const marginX = Math.round((width * horizontal) / 100);
  const marginY = Math.round((height * vertical) / 100);
  return { width: width + 2 * marginX, height: height + 2 * marginY, scale, marginX, marginY };
}

export function fitsLimits(size: Pick<ExportSize, 'width' | 'height'>): boolean {
  return size.width <= PNG_MAX_SIDE && size.height <= PNG_MAX_SIDE && size.width * size.height <= PNG_MAX_PIXELS;
}

function isMargin(value: number): boolean {
  return Number.isFinite(value) && value >= 0;
}

function isExtent(value: number): boolean {
  return Number.isFinite(value) && value > 0;
}

/**
 * The image size for the bounds and margins (percent of the scaled content on
 * each side): scale 2 when it fits the limits, else the largest scale below 2
 * that does; nothing when the margins are invalid or no scale fits.
 */
export function planExportSize(bounds: ExportBounds, horizontal: number, vertical: number): ExportSize | undefined {
  if (!isMargin(horizontal) || !isMargin(vertical)) return undefined;
  if (!isExtent(bounds.width) || !isExtent(bounds.height)) return undefined;
  const at = (scale: number) => exportSizeAt(bounds, horizontal, vertical, scale);

  const preferred = at(PREFERRED_SCALE);
  if (fitsLimits(preferred)) return preferred;
  // A one-pixel image that still breaks a limit: only the margins can be at fault.
  if (!fitsLimits(at(Number.MIN_VALUE))) return undefined;

  let low = 0;
  let high = PREFERRED_SCALE;
  for (let round = 0; round < BISECTION_ROUNDS; round += 1) {
    const mid = (low + high) / 2;
    if (fitsLimits(at(mid))) low = mid;
    else high = mid;
  }
  return low > 0 ? at(low) : undefined;
}
