// Pointer, click and view events of the canvas that are not node drags:
// taps in tap-select mode, double-clicks, the wire tooltip, wire selection by
// rectangle, the guarded context menu and view reports.
import { useCallback, useEffect, useMemo, useRef, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { useReactFlow, useStoreApi, type EdgeMouseHandler, type NodeMouseHandler, type OnMove, type XYPosition } from '@xyflow/react';
import type { Graph, Wire } from '../../model/records';
import { nodesByIdOf, resolveWire } from '../../editing/wires';
import { wireOutputOnLeft, wiresInBox, type WireEdgeRecord } from '../wires';
import type { CanvasFlowNode } from '../cards';
import type { CanvasViewCallbacks } from './types';
import type { NodeDrags } from './useNodeDrags';
import type { WireTooltipHandle } from './WireTooltipLayer';
import { lightPainted } from '../light/hits';
import { addsToSelection } from './multiSelection';

const wireIndexCache = new WeakMap<readonly Wire[], Map<string, Wire>>();

/** Wires by id, built once per wire list, so hovering never scans every wire. */
function wiresById(wires: readonly Wire[]): Map<string, Wire> {
  let index = wireIndexCache.get(wires);
  if (!index) {
    index = new Map(wires.map((wire) => [wire.id, wire]));
    wireIndexCache.set(wires, index);
  }
  return index;
}

/** The `buttons` bit of each button that can pan: primary and middle. */
const PAN_BUTTONS: Readonly<Record<number, number>> = { 0: 1, 1: 4 };

// A long press here must not open the canvas menu.
const PORT_TARGET = '.react-flow__handle, .port-row';

export interface CanvasPointerInput {
  graph: RefObject<Graph>;
  handlers: CanvasViewCallbacks;
  tapSelect: RefObject<boolean>;
  drags: Pick<NodeDrags, 'clearGuides' | 'clearDotTarget' | 'notePress'>;
  tooltip: RefObject<WireTooltipHandle | null>;
  cancelConnection(): void;
}

export function useCanvasPointer({ graph, handlers, tapSelect, drags, tooltip, cancelConnection }: CanvasPointerInput) {
  const { clearGuides, clearDotTarget, notePress } = drags;
  const store = useStoreApi<CanvasFlowNode, WireEdgeRecord>();
  const flow = useReactFlow<CanvasFlowNode, WireEdgeRecord>();
  const suppressMenu = useRef(false);
  const keptSelection = useRef<string | undefined>(undefined);
  const selectionStart = useRef<XYPosition | undefined>(undefined);
  const press = useRef<{ pointerId: number; stage: Element; button: number } | undefined>(undefined);

  useEffect(() => {
    const onKeyDown = () => {
      suppressMenu.current = false;
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);

  // While a box around several selected nodes is shown, pressing one of them
  // must drag the whole selection and keep the box.
  const keepSelectionBox = useCallback(
    (nodeId: string) => {
      if (keptSelection.current !== nodeId) return;
      keptSelection.current = undefined;
      store.setState({ nodesSelectionActive: true });
    },
    [store],
  );

  const onPointerDownCapture = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      tooltip.current?.hide();
      clearDotTarget();
      notePress({ x: event.clientX, y: event.clientY });
      if (event.button === 0) clearGuides(true);
      const button = PAN_BUTTONS[event.button];
      press.current = button !== undefined && event.pointerType === 'mouse' ? { pointerId: event.pointerId, stage: event.currentTarget, button } : undefined;
      const target = event.target instanceof Element ? event.target : null;
      suppressMenu.current = event.pointerType === 'touch' && target?.closest(PORT_TARGET) != null;
      keptSelection.current = undefined;
      const { nodesSelectionActive, nodeLookup } = store.getState();
      if (nodesSelectionActive && event.button === 0 && !addsToSelection(event)) {
        const id = target?.closest('.react-flow__node')?.getAttribute('data-id');
        if (id && nodeLookup.get(id)?.selected) keptSelection.current = id;
      }
    },
    [clearDotTarget, clearGuides, notePress, store, tooltip],
  );

  const onContextMenu = useCallback(
    (event: ReactMouseEvent<HTMLElement>) => {
      if (suppressMenu.current) {
        suppressMenu.current = false;
        event.preventDefault();
        event.stopPropagation();
        return;
      }
      handlers.onContextMenu(event);
    },
    [handlers],
  );

  const onNodeClick: NodeMouseHandler<CanvasFlowNode> = useCallback(
    (_event, node) => {
      if (tapSelect.current) handlers.onMobileSelect(node.id);
    },
    [handlers, tapSelect],
  );
  const onNodeDoubleClick: NodeMouseHandler<CanvasFlowNode> = useCallback((_event, node) => handlers.onInspect(node.id), [handlers]);
  const onEdgeClick = useCallback(
    (_event: ReactMouseEvent, edge: WireEdgeRecord) => {
      if (tapSelect.current) handlers.onSelectWires(new Set([edge.id]));
    },
    [handlers, tapSelect],
  );
  const onEdgeDoubleClick: EdgeMouseHandler<WireEdgeRecord> = useCallback(
    (event, edge) => {
      tooltip.current?.hide();
      handlers.onInsertDot(edge.id, { x: event.clientX, y: event.clientY });
    },
    [handlers, tooltip],
  );

  /** Shows what a hovered wire joins beside the pointer, unless a button is held. */
  const showWireTooltip = useCallback(
    (wireId: string, event: { clientX: number; clientY: number; buttons: number }, outputOnLeft: () => boolean) => {
      if (event.buttons !== 0) return;
      const { nodes, edges } = graph.current;
      const wire = wiresById(edges).get(wireId);
      const ends = wire && resolveWire(nodesByIdOf(nodes), wire);
      const stage = store.getState().domNode;
      if (!ends || !stage) return;
      const bounds = stage.getBoundingClientRect();
      tooltip.current?.show(wireId, ends, outputOnLeft, {
        x: event.clientX - bounds.left,
        y: event.clientY - bounds.top,
        canvasWidth: bounds.width,
      });
    },
    [graph, store, tooltip],
  );
  const onEdgeHover: EdgeMouseHandler<WireEdgeRecord> = useCallback(
    (event, edge) => {
      const element = event.currentTarget as Element;
      showWireTooltip(edge.id, event, () => wireOutputOnLeft(element));
    },
    [showWireTooltip],
  );
  const onEdgeLeave = useCallback(() => tooltip.current?.hide(), [tooltip]);

  const onPaneClick = useCallback(() => {
    cancelConnection();
    if (tapSelect.current) handlers.onClearSelection();
  }, [cancelConnection, handlers, tapSelect]);

  const onSelectionStart = useCallback(() => {
    const rect = store.getState().userSelectionRect;
    selectionStart.current = rect ? { x: rect.startX, y: rect.startY } : undefined;
  }, [store]);
  const onSelectionEnd = useCallback(
    (event: ReactMouseEvent) => {
      const start = selectionStart.current;
      selectionStart.current = undefined;
      const { domNode, transform } = store.getState();
      if (!start || !domNode) return;
      // Converted with the current viewport, so a pan during the drag is respected.
      const from = flow.flowToScreenPosition(start);
      const wires = wiresInBox(domNode, from, { x: event.clientX, y: event.clientY }, transform[2], lightPainted(domNode));
      if (wires.size > 0) handlers.onSelectWires(wires);
    },
    [flow, handlers, store],
  );

  const onMoveStart = useCallback(() => tooltip.current?.hide(), [tooltip]);
  // A mouse pan holds the pointer from its first move, so that its moves go straight to the canvas without
  // looking for the element under the pointer at each one. Not before: the press may yet be a click, or a
  // middle-button paste into a field, which needs its release where it was pressed.
  const onMove: OnMove = useCallback((event) => {
    const pressed = press.current;
    if (!pressed || !(event instanceof MouseEvent) || event.type !== 'mousemove' || (event.buttons & pressed.button) === 0) return;
    press.current = undefined;
    try {
      if (!pressed.stage.hasPointerCapture(pressed.pointerId)) pressed.stage.setPointerCapture(pressed.pointerId);
    } catch {
      // The pointer is no longer active: the pan goes on without the hold.
    }
  }, []);
  const onMoveEnd: OnMove = useCallback((_event, viewport) => handlers.onViewport({ ...viewport }), [handlers]);

  return useMemo(
    () => ({
      keepSelectionBox,
      onPointerDownCapture,
      onContextMenu,
      onNodeClick,
      onNodeDoubleClick,
      onEdgeClick,
      onEdgeDoubleClick,
      onEdgeHover,
      onEdgeLeave,
      showWireTooltip,
      onPaneClick,
      onSelectionStart,
      onSelectionEnd,
      onMoveStart,
      onMove,
      onMoveEnd,
    }),
    [
      keepSelectionBox,
      onPointerDownCapture,
      onContextMenu,
      onNodeClick,
      onNodeDoubleClick,
      onEdgeClick,
      onEdgeDoubleClick,
      onEdgeHover,
      onEdgeLeave,
      showWireTooltip,
      onPaneClick,
      onSelectionStart,
      onSelectionEnd,
      onMoveStart,
      onMove,
      onMoveEnd,
    ],
  );
}
