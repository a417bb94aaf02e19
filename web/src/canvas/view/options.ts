// Fixed settings of the canvas and the decisions that follow from the layout
// and the tool.
import type { FitViewOptions } from '@xyflow/react';

export type CanvasTool = 'pointer' | 'hand';

export const FIT_VIEW_OPTIONS = Object.freeze({ padding: 0.16, maxZoom: 1.04 }) satisfies FitViewOptions;
export const MINIMAP_SIZE = Object.freeze({ width: 166, height: 106 });
export const COMPACT_MINIMAP_SIZE = Object.freeze({ width: 106, height: 70 });
export const NODE_DRAG_THRESHOLD = 3;
/** Below this zoom a card's text is too small to read: cards are drawn light. */
export const LIGHT_CARD_ZOOM = 0.5;
export const CONNECTION_DRAG_THRESHOLD = 4;
export const CONNECTION_LINE_STYLE = Object.freeze({ stroke: '#82e6cc', strokeWidth: 2 });
export const BACKGROUND = Object.freeze({ gap: 22, size: 1.15, color: '#303746', bgColor: '#11151e' });
export const ZOOM_DURATION = 120;
export const FIT_DURATION = 200;
export const TOUCH_PANEL_DELAY = 100;

const PRIMARY_BUTTON = 0;
const MIDDLE_BUTTON = 1;

/** Compact layout with the pointer tool: taps toggle the selection instead of the library selecting. */
export function isTapSelect(compact: boolean, tool: CanvasTool): boolean {
  return compact && tool === 'pointer';
}

export interface PointerOptions {
  selectionOnDrag: boolean;
  panOnDrag: number[];
  selectNodesOnDrag: boolean;
}

/** How a drag on the canvas behaves: rectangle selection with the pointer tool, panning otherwise and always with the middle button. */
export function pointerOptions(compact: boolean, tool: CanvasTool): PointerOptions {
  const pans = compact || tool === 'hand';
  return {
    selectionOnDrag: !compact && tool === 'pointer',
    panOnDrag: pans ? [PRIMARY_BUTTON, MIDDLE_BUTTON] : [MIDDLE_BUTTON],
    selectNodesOnDrag: !isTapSelect(compact, tool),
  };
}

/** The zoom as shown between the zoom buttons. */
export function zoomPercent(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}
