// The minimap. The canvas library's own minimap redraws every node and scans
// every node's bounds on each pan and zoom step, which stalls panning at a few
// thousand nodes; this one draws the nodes into a bitmap only when they change
// and redraws just the view rectangle while panning. When the shown area moves
// (a view that reaches beyond the nodes), the bitmap is moved and scaled with
// it and painted again only once the area rests, a few boxes at a time between
// frames: painting thousands of boxes and handing the bitmap on took longer
// than a frame on a slow machine.
import { memo, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { Panel, useReactFlow, useStore, useStoreApi, type ReactFlowState } from '@xyflow/react';
import { boundsOfBoxes } from '../../editing/view';
import { MAX_ZOOM, MIN_ZOOM, type Box, type Position } from '../../model/records';
import { PAINT_AT_REST, bitmapPlacement, changedPixels, maskPath, meetsPixels, minimapView, type MinimapView, type PixelRect, type Placement } from './minimapGeometry';
import { createBoxesKeeper, sameBox, type DrawnBox, type MinimapNode } from './minimapBoxes';
import { inIdleSlices } from '../../ui/idle';

const NODE_STROKE_WIDTH = 2;
/** How many boxes a slice of painting at rest draws before it makes the canvas paint them. */
const PAINTED_BETWEEN_READS = 64;
/** The most each slice of painting a rested bitmap waits for time between frames before it paints anyway. */
const PAINT_WITHIN = 1000;

const viewOf = (state: ReactFlowState) => {
  const [x, y, zoom] = state.transform;
  return `${-x / zoom},${-y / zoom},${state.width / zoom},${state.height / zoom}`;
};

function sameBoxes(a: readonly DrawnBox[], b: readonly DrawnBox[]): boolean {
  if (a.length !== b.length) return false;
  for (let index = 0; index < a.length; index += 1) if (a[index] !== b[index] && !sameBox(a[index], b[index])) return false;
  return true;
}

/** What the bitmap holds: these boxes, drawn into this shown area at this size. */
interface Drawn {
  boxes: readonly DrawnBox[];
  shown: MinimapView;
  pixelWidth: number;
  pixelHeight: number;
  ratio: number;
}

/** Whether `size` gives the bitmap `drawn` was painted into. */
function sameBitmap(drawn: Drawn, size: { width: number; height: number }): boolean {
  const ratio = window.devicePixelRatio || 1;
  return drawn.ratio === ratio && drawn.pixelWidth === Math.round(size.width * ratio) && drawn.pixelHeight === Math.round(size.height * ratio);
}

/** Draws in the shown area's units from here on. */
function toShown(context: CanvasRenderingContext2D, shown: MinimapView, ratio: number): void {
  const scale = ratio / shown.scale;
  context.setTransform(scale, 0, 0, scale, -shown.x * scale, -shown.y * scale);
  context.lineWidth = NODE_STROKE_WIDTH;
}

function paintBox(context: CanvasRenderingContext2D, box: DrawnBox): void {
  context.fillStyle = box.fill;
  context.fillRect(box.x, box.y, box.width, box.height);
  context.strokeStyle = box.stroke;
  context.strokeRect(box.x, box.y, box.width, box.height);
}

/**
 * Paints `boxes` into the bitmap: all of it, or, when only some boxes changed
 * since `before` was painted into the same area, just the pixels around them,
 * every box that reaches there drawn again in order, as a whole repaint would.
 */
function draw(canvas: HTMLCanvasElement, boxes: readonly DrawnBox[], shown: MinimapView, size: { width: number; height: number }, before?: Drawn): Drawn {
  const ratio = window.devicePixelRatio || 1;
  const pixelWidth = Math.round(size.width * ratio);
  const pixelHeight = Math.round(size.height * ratio);
  const drawn = { boxes, shown, pixelWidth, pixelHeight, ratio };
  if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
  if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
  const context = canvas.getContext('2d');
  if (!context) return drawn;
  const sameArea =
    before !== undefined && sameBitmap(before, size) && before.shown.x === shown.x && before.shown.y === shown.y && before.shown.scale === shown.scale;
  const regions = sameArea ? changedPixels(before.boxes, boxes, sameBox, shown, ratio, NODE_STROKE_WIDTH) : undefined;
  const whole: PixelRect = { x: 0, y: 0, width: pixelWidth, height: pixelHeight };
  for (const region of regions ?? [whole]) {
    const partial = region !== whole;
    context.save();
    context.setTransform(1, 0, 0, 1, 0, 0);
    if (partial) {
      context.beginPath();
      context.rect(region.x, region.y, region.width, region.height);
      context.clip();
    }
    context.clearRect(region.x, region.y, region.width, region.height);
    toShown(context, shown, ratio);
    for (const box of boxes) {
      if (partial && !meetsPixels(box, region, shown, ratio, NODE_STROKE_WIDTH)) continue;
      paintBox(context, box);
    }
    context.restore();
  }
  return drawn;
}

/**
 * Paints the whole bitmap for `shown` as `draw` does, on a spare canvas a few
 * boxes at a time in idle time, and shows it in one copy once all are painted:
 * thousands of boxes painted at once took longer than a frame on a slow
 * machine, and a gesture that went on meanwhile waited for them.
 */
function drawInSlices(canvas: HTMLCanvasElement, boxes: readonly DrawnBox[], shown: MinimapView, size: { width: number; height: number }, done: (drawn: Drawn) => void): () => void {
  const ratio = window.devicePixelRatio || 1;
  const drawn: Drawn = { boxes, shown, pixelWidth: Math.round(size.width * ratio), pixelHeight: Math.round(size.height * ratio), ratio };
  const spare = document.createElement('canvas');
  spare.width = drawn.pixelWidth;
  spare.height = drawn.pixelHeight;
  // Read from as it is painted (below), so kept in memory the page can read.
  const context = spare.getContext('2d', { willReadFrequently: true });
  if (!context) {
    done(draw(canvas, boxes, shown, size));
    return () => {};
  }
  toShown(context, shown, ratio);
  let next = 0;
  return inIdleSlices((more) => {
    // At least one box a slice, so the painting always gets on. Boxes drawn are
    // only recorded until something reads the bitmap; reading a pixel now and
    // then paints them here, in the slice's time, not all in the final copy.
    while (next < boxes.length) {
      paintBox(context, boxes[next]);
      next += 1;
      if (next % PAINTED_BETWEEN_READS === 0 || next === boxes.length) context.getImageData(0, 0, 1, 1);
      if (!more()) break;
    }
    if (next < boxes.length) return false;
    if (canvas.width !== drawn.pixelWidth) canvas.width = drawn.pixelWidth;
    if (canvas.height !== drawn.pixelHeight) canvas.height = drawn.pixelHeight;
    const shownContext = canvas.getContext('2d');
    if (shownContext) {
      shownContext.setTransform(1, 0, 0, 1, 0, 0);
      shownContext.clearRect(0, 0, drawn.pixelWidth, drawn.pixelHeight);
      shownContext.drawImage(spare, 0, 0);
    }
    done(drawn);
    return true;
  }, PAINT_WITHIN);
}

function place(canvas: HTMLCanvasElement, placement?: Placement): void {
  canvas.style.transform = placement ? `translate(${placement.x}px, ${placement.y}px) scale(${placement.scale})` : '';
}

export interface CanvasMinimapProps {
  /** Every drawn node, and where each is on the canvas. */
  nodes: readonly MinimapNode[];
  positions: ReadonlyMap<string, Position>;
  width: number;
  height: number;
  label: string;
}

/** The whole canvas in small at the bottom-right, with the view outlined; drag to pan, wheel to zoom. */
export const CanvasMinimap = memo(function CanvasMinimap({ nodes, positions, width, height, label }: CanvasMinimapProps) {
  const store = useStoreApi();
  const flow = useReactFlow();
  const viewKey = useStore(viewOf);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  const size = useMemo(() => ({ width, height }), [width, height]);

  // Node boxes change with the nodes only, never while panning; an edit that
  // moves and resizes nothing (a selection, a title) keeps them and the bitmap.
  // They are read after the frame that shows the edit, so a move or a drag
  // step on a large canvas is painted first and the minimap follows a frame later.
  const [keepBoxes] = useState(createBoxesKeeper);
  const [boxes, setBoxes] = useState<DrawnBox[]>(() => keepBoxes(nodes, positions));
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        const next = keepBoxes(nodes, positions);
        setBoxes((current) => (sameBoxes(current, next) ? current : next));
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [nodes, positions, keepBoxes]);
  const nodeBounds = useMemo(() => boundsOfBoxes(boxes), [boxes]);
  const view = useMemo<Box>(() => {
    const [x, y, w, h] = viewKey.split(',').map(Number);
    return { x, y, width: w, height: h };
  }, [viewKey]);
  const shown = minimapView(nodeBounds, view, size);
  const shownKey = `${shown.x},${shown.y},${shown.width},${shown.height}`;

  const shownRef = useRef(shown);
  shownRef.current = shown;
  const drawnRef = useRef<Drawn | undefined>(undefined);
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return undefined;
    const before = drawnRef.current;
    if (before && before.boxes === boxes && sameBitmap(before, size)) {
      // Only the shown area moved: the bitmap follows it, and is painted for it once it rests,
      // between frames, so that a pause within a gesture does not lengthen one of its frames.
      place(canvas, bitmapPlacement(before.shown, shownRef.current));
      let cancelSlices = () => {};
      const timer = setTimeout(() => {
        cancelSlices = drawInSlices(canvas, boxes, shownRef.current, size, (drawn) => {
          drawnRef.current = drawn;
          place(canvas);
        });
      }, PAINT_AT_REST);
      return () => {
        clearTimeout(timer);
        cancelSlices();
      };
    }
    drawnRef.current = draw(canvas, boxes, shownRef.current, size, before);
    place(canvas);
    return undefined;
  }, [boxes, shownKey, size]);

  // Panning by dragging and zooming by wheel, like the library's minimap.
  const drag = useRef<{ pointerId: number; x: number; y: number } | undefined>(undefined);
  const onPointerDown = (event: ReactPointerEvent<SVGSVGElement>) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    drag.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY };
  };
  const onPointerMove = (event: ReactPointerEvent<SVGSVGElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const [x, y, zoom] = store.getState().transform;
    const factor = shownRef.current.scale * zoom;
    drag.current = { ...current, x: event.clientX, y: event.clientY };
    void flow.setViewport({ x: x - (event.clientX - current.x) * factor, y: y - (event.clientY - current.y) * factor, zoom });
  };
  const endDrag = (event: ReactPointerEvent<SVGSVGElement>) => {
    if (drag.current?.pointerId === event.pointerId) drag.current = undefined;
  };

  useEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const step = -event.deltaY * (event.deltaMode === 1 ? 0.05 : event.deltaMode ? 1 : 0.002);
      const zoom = store.getState().transform[2] * Math.pow(2, step);
      void flow.zoomTo(Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom)));
    };
    svg.addEventListener('wheel', onWheel, { passive: false });
    return () => svg.removeEventListener('wheel', onWheel);
  }, [flow, store]);

  return (
    <Panel position="bottom-right" className="react-flow__minimap canvas-minimap nopan nowheel" style={size}>
      <canvas ref={canvasRef} className="canvas-minimap-nodes" style={size} aria-hidden="true" />
      <svg
        ref={svgRef}
        className="canvas-minimap-svg"
        width={width}
        height={height}
        viewBox={`${shown.x} ${shown.y} ${shown.width} ${shown.height}`}
        role="img"
        aria-label={label}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      >
        <path className="canvas-minimap-mask" d={maskPath(shown, view)} fillRule="evenodd" pointerEvents="none" />
      </svg>
    </Panel>
  );
});
