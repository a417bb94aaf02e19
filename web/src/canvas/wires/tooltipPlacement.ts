export const TOOLTIP_MAX_WIDTH = 328;
const TOOLTIP_MARGIN = 8;

export interface TooltipPlacement {
  left: number;
  /** The pointer's y; the stylesheet lifts the tooltip by its own height plus 12 px. */
  top: number;
  width: number;
}

/** Tooltip box for a pointer at (x, y) relative to the canvas, kept inside the canvas's width. */
export function wireTooltipPlacement(x: number, y: number, canvasWidth: number): TooltipPlacement {
  const width = Math.min(TOOLTIP_MAX_WIDTH, canvasWidth - 2 * TOOLTIP_MARGIN);
  const left = Math.max(TOOLTIP_MARGIN, Math.min(x - width / 2, canvasWidth - width - TOOLTIP_MARGIN));
  return { left, top: y, width };
}
