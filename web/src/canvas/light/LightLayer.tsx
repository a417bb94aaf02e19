// The light layer: one bitmap in the canvas's viewport, above frames and
// below task nodes, into which the light cards and the wires are painted
// while the canvas is zoomed out below the light-card zoom. The cards stay in
// the page as invisible, sized targets, so clicking, dragging, selecting and
// renaming them work as before; the wires leave the page and are hit-tested
// here.
import { forwardRef, useCallback, useImperativeHandle, useLayoutEffect, useMemo, useRef } from 'react';
import { useStoreApi, ViewportPortal } from '@xyflow/react';
import type { WireEdgeRecord } from '../wires/projection';
import type { Point } from '../wires/hitGeometry';
import type { CanvasFlowNode } from '../cards';
import { drawScene, type Painted } from './draw';
import { createSceneBuilder, type SceneNode } from './scene';
import { cardAtPoint, wireAtPoint } from './hits';
import type { LightCard, LightLayerElement, LightScene, LightWire } from './sceneTypes';
import type { TitleFont } from './titles';
import './light.css';

export interface LightLayerHandle {
  /** The wire under a window point, if any. */
  wireAt(point: Point): LightWire | undefined;
  /** The card under a window point, if any. */
  cardAt(point: Point): LightCard | undefined;
  /** Draws a wire as hovered, or none. */
  hover(wireId: string | undefined): void;
}

export interface LightLayerProps {
  /** Every drawn node, as projected for the canvas library, in drawing order. */
  nodes: readonly SceneNode[];
  /** Where each node is on the canvas. */
  positions: ReadonlyMap<string, Point>;
  /** The drawn wires, as projected for the canvas library. */
  edges: readonly WireEdgeRecord[];
  font: TitleFont;
  /** Cards drawn whole by the page (one being edited), left out here. */
  whole: ReadonlySet<string>;
}

export const LightLayer = forwardRef<LightLayerHandle, LightLayerProps>(function LightLayer({ nodes, positions, edges, font, whole }, ref) {
  const store = useStoreApi<CanvasFlowNode, WireEdgeRecord>();
  const canvasRef = useRef<LightLayerElement>(null);
  const props = useRef({ nodes, positions, edges, font, whole });
  const hovered = useRef<string | undefined>(undefined);
  const build = useMemo(createSceneBuilder, []);

  // Edits are painted before the frame that shows the page's own change (a
  // task queued behind it); view changes with the next frame, and until then
  // the bitmap moves and scales with the view as it is.
  const painter = useMemo(() => {
    let soon = false;
    let frame = 0;
    let painted: Painted | undefined;
    const paint = () => {
      soon = false;
      cancelAnimationFrame(frame);
      frame = 0;
      const canvas = canvasRef.current;
      if (!canvas) return;
      const state = store.getState();
      const { width, height, transform } = state;
      const [x, y, zoom] = transform;
      const { nodes: records, positions: places, edges: wires, font: titleFont, whole: wholeCards } = props.current;
      const scene = build({
        nodes: records,
        positions: places,
        edges: wires,
        view: { x: -x / zoom, y: -y / zoom, width: width / zoom, height: height / zoom },
        transform,
        whole: wholeCards,
        font: titleFont,
      });
      const options = { width, height, ratio: window.devicePixelRatio || 1, font: titleFont, hovered: hovered.current };
      drawScene(canvas, scene, options, painted);
      painted = { scene, options };
      const place = `translate(${-x / zoom}px, ${-y / zoom}px) scale(${1 / zoom})`;
      if (canvas.style.transform !== place) canvas.style.transform = place;
      if (canvas.style.width !== `${width}px`) canvas.style.width = `${width}px`;
      if (canvas.style.height !== `${height}px`) canvas.style.height = `${height}px`;
      canvas.scene = scene;
    };
    return {
      paint,
      soon() {
        if (soon) return;
        soon = true;
        queueMicrotask(() => {
          if (soon) paint();
        });
      },
      nextFrame() {
        if (soon || frame !== 0) return;
        frame = requestAnimationFrame(paint);
      },
      stop() {
        soon = false;
        cancelAnimationFrame(frame);
      },
    };
  }, [build, store]);

  useLayoutEffect(() => {
    props.current = { nodes, positions, edges, font, whole };
    painter.soon();
  }, [nodes, positions, edges, font, whole, painter]);

  useLayoutEffect(() => {
    painter.paint();
    let last = store.getState();
    const unsubscribe = store.subscribe((state) => {
      const before = last;
      last = state;
      if (state.transform !== before.transform || state.width !== before.width || state.height !== before.height) painter.nextFrame();
    });
    return () => {
      unsubscribe();
      painter.stop();
    };
  }, [painter, store]);

  const flowPoint = useCallback(
    (scene: LightScene, point: Point): Point | undefined => {
      const { domNode } = store.getState();
      if (!domNode) return undefined;
      const bounds = domNode.getBoundingClientRect();
      const [x, y, zoom] = scene.transform;
      return { x: (point.x - bounds.left - x) / zoom, y: (point.y - bounds.top - y) / zoom };
    },
    [store],
  );

  useImperativeHandle(
    ref,
    () => ({
      wireAt(point) {
        const scene = canvasRef.current?.scene;
        const at = scene && flowPoint(scene, point);
        return at && wireAtPoint(scene, at);
      },
      cardAt(point) {
        const scene = canvasRef.current?.scene;
        const at = scene && flowPoint(scene, point);
        return at && cardAtPoint(scene, at);
      },
      hover(wireId) {
        if (hovered.current === wireId) return;
        hovered.current = wireId;
        painter.soon();
      },
    }),
    [flowPoint, painter],
  );

  return (
    <ViewportPortal>
      <canvas ref={canvasRef} className="light-layer" aria-hidden="true" />
    </ViewportPortal>
  );
});
