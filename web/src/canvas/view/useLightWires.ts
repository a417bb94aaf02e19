// The pointer on wires painted by the light layer. Such wires are not in the
// page, so the canvas hit-tests them where the pointer meets the pane (or a
// frame, which wires lie over) and answers as it does for a drawn wire:
// hovering highlights it and shows what it joins, a click selects it, a
// double-click puts a dot on it, and a press on it neither pans nor starts a
// selection rectangle.
import { useCallback, useMemo, useRef, type RefObject, type MouseEvent as ReactMouseEvent } from 'react';
import { useStoreApi, type EdgeChange } from '@xyflow/react';
import type { Graph } from '../../model/records';
import type { WireEdgeRecord } from '../wires';
import type { CanvasFlowNode } from '../cards';
import type { LightLayerHandle } from '../light/LightLayer';
import type { LightWire } from '../light/sceneTypes';
import type { CanvasViewCallbacks } from './types';
import type { WireTooltipHandle } from './WireTooltipLayer';

/** A class on the stage while the pointer is over a painted wire: the pointer cursor. */
const OVER_WIRE = 'over-light-wire';

interface PointerLike {
  target: EventTarget | null;
  clientX: number;
  clientY: number;
  buttons: number;
}

export interface LightWiresInput {
  layer: RefObject<LightLayerHandle | null>;
  /** The card under the pointer, whose target the canvas then holds so the pointer reaches it. */
  onHot(id: string | undefined, now: boolean): void;
  stage: RefObject<HTMLElement | null>;
  graph: RefObject<Graph>;
  handlers: Pick<CanvasViewCallbacks, 'onInsertDot' | 'onEdgesChange' | 'onSelectWires'>;
  /** Taps select: a tapped wire is reported as the selection. */
  tapSelect: RefObject<boolean>;
  tooltip: RefObject<WireTooltipHandle | null>;
  showWireTooltip(wireId: string, event: PointerLike, outputOnLeft: () => boolean): void;
}

/** Where the pointer would meet a wire drawn in the page: the pane, or a frame under the wire. */
function reachesWires(target: EventTarget | null): boolean {
  return target instanceof Element && (target.classList.contains('react-flow__pane') || target.closest('.react-flow__node-frame') !== null);
}

export function useLightWires({ layer, onHot, stage, graph, handlers, tapSelect, tooltip, showWireTooltip }: LightWiresInput) {
  const store = useStoreApi<CanvasFlowNode, WireEdgeRecord>();
  const hovered = useRef<string | undefined>(undefined);
  const hot = useRef<string | undefined>(undefined);
  const heat = useCallback(
    (id: string | undefined, now = true) => {
      if (hot.current === id) return;
      hot.current = id;
      onHot(id, now);
    },
    [onHot],
  );

  const wireUnder = useCallback(
    (event: { target: EventTarget | null; clientX: number; clientY: number }): LightWire | undefined =>
      reachesWires(event.target) ? layer.current?.wireAt({ x: event.clientX, y: event.clientY }) : undefined,
    [layer],
  );

  const hover = useCallback(
    (wire: LightWire | undefined) => {
      if (hovered.current === wire?.id) return;
      if (hovered.current !== undefined) tooltip.current?.hide();
      hovered.current = wire?.id;
      layer.current?.hover(wire?.id);
      stage.current?.classList.toggle(OVER_WIRE, wire !== undefined);
    },
    [layer, stage, tooltip],
  );

  const onPointerMove = useCallback(
    (event: PointerLike) => {
      // Held buttons keep the target: a press or a drag goes on with the card it began on.
      const card = layer.current?.cardAt({ x: event.clientX, y: event.clientY });
      if (event.buttons === 0) heat(card?.id);
      const wire = card ? undefined : wireUnder(event);
      hover(wire);
      if (!wire) return;
      const [lane] = wire.lanes;
      showWireTooltip(wire.id, event, () => lane.curve[0] <= lane.curve[6]);
    },
    [hover, heat, layer, showWireTooltip, wireUnder],
  );
  const onPointerLeave = useCallback(
    (event: { buttons: number }) => {
      hover(undefined);
      if (event.buttons === 0) heat(undefined);
    },
    [heat, hover],
  );
  const clear = useCallback(() => {
    hover(undefined);
    heat(undefined, false);
  }, [heat, hover]);

  /** A press on a wire: true when it must go no further (a wire is never a place to pan or select from). */
  const pressesWire = useCallback((event: { target: EventTarget | null; clientX: number; clientY: number }) => wireUnder(event) !== undefined, [wireUnder]);

  // As the canvas library selects a clicked wire: with a multi-selection key
  // it toggles the wire, otherwise the wire becomes the whole selection.
  const onClickCapture = useCallback(
    (event: ReactMouseEvent) => {
      const wire = wireUnder(event);
      if (!wire) return;
      event.stopPropagation();
      const { unselectNodesAndEdges, multiSelectionActive, elementsSelectable } = store.getState();
      if (elementsSelectable) {
        store.setState({ nodesSelectionActive: false });
        const selected = graph.current.edges.filter((edge) => edge.selected).map((edge) => edge.id);
        const was = selected.includes(wire.id);
        if (multiSelectionActive) {
          handlers.onEdgesChange([{ type: 'select', id: wire.id, selected: !was }]);
        } else {
          const changes: EdgeChange[] = selected.filter((id) => id !== wire.id).map((id) => ({ type: 'select', id, selected: false }));
          if (!was) changes.push({ type: 'select', id: wire.id, selected: true });
          if (changes.length > 0) handlers.onEdgesChange(changes);
          unselectNodesAndEdges({ edges: [] });
        }
      }
      if (tapSelect.current) handlers.onSelectWires(new Set([wire.id]));
    },
    [graph, handlers, store, tapSelect, wireUnder],
  );

  const onDoubleClickCapture = useCallback(
    (event: ReactMouseEvent) => {
      const wire = wireUnder(event);
      if (!wire) return;
      tooltip.current?.hide();
      handlers.onInsertDot(wire.id, { x: event.clientX, y: event.clientY });
    },
    [handlers, tooltip, wireUnder],
  );

  return useMemo(
    () => ({ onPointerMove, onPointerLeave, pressesWire, onClickCapture, onDoubleClickCapture, clear }),
    [clear, onClickCapture, onDoubleClickCapture, onPointerLeave, onPointerMove, pressesWire],
  );
}
