// Node drags on the canvas: guide tracking and snapping, the dot drop target,
// and the drag callbacks.
import { useCallback, useRef, useState, type RefObject } from 'react';
import { useStoreApi, type NodeChange, type OnNodeDrag } from '@xyflow/react';
import { DOT_SIZE, type Graph, type Position } from '../../model/records';
import { absolutePosition } from '../../editing/positions';
import { hasWires, nodesByIdOf } from '../../editing/wires';
import { startGuideTracking, trackNodeChanges, type DragGuides, type GuideTracking } from '../guides';
import { wireUnderDot } from '../wires';
import { lightPainted } from '../light/hits';
import type { CanvasViewCallbacks } from './types';
import type { CanvasFlowNode } from '../cards';

type DragHandlers = Pick<CanvasViewCallbacks, 'onNodesChange' | 'onDragStart' | 'onDrag' | 'onDragStop'>;

function isTouch(event: Event): boolean {
  return event.type.startsWith('touch') || (typeof PointerEvent !== 'undefined' && event instanceof PointerEvent && event.pointerType === 'touch');
}

/** The window point of a mouse or touch event. */
function clientPoint(event: Event): Position | undefined {
  const fields = event as Partial<MouseEvent & TouchEvent>;
  const source = fields.touches?.[0] ?? fields.changedTouches?.[0] ?? fields;
  return typeof source.clientX === 'number' && typeof source.clientY === 'number' ? { x: source.clientX, y: source.clientY } : undefined;
}

const shift = (point: Position, offset: Position): Position => ({ x: point.x + offset.x, y: point.y + offset.y });

/**
 * The library starts a node drag on the first move past its threshold and
 * moves the nodes only by what follows, so they would trail the pointer by
 * that first move. The canvas moves them by it at the start and adds it to
 * every position the library reports for the drag.
 */
interface DragCorrection {
  ids: Set<string>;
  /** The first move, in flow units. */
  offset: Position;
  /** The library has reported the drop. */
  dropped: boolean;
}

function correctChanges(correction: DragCorrection | undefined, changes: NodeChange<CanvasFlowNode>[]): NodeChange<CanvasFlowNode>[] {
  if (!correction) return changes;
  return changes.map((change) => {
    if (change.type !== 'position' || change.position === undefined || !correction.ids.has(change.id)) return change;
    if (change.dragging === false) correction.dropped = true;
    const corrected = { ...change, position: shift(change.position, correction.offset) };
    if (change.positionAbsolute) corrected.positionAbsolute = shift(change.positionAbsolute, correction.offset);
    return corrected;
  });
}

function positionChanges(nodes: readonly CanvasFlowNode[], dragging: boolean): NodeChange<CanvasFlowNode>[] {
  return nodes.map((node) => ({ type: 'position', id: node.id, position: node.position, dragging }));
}

export interface NodeDrags {
  guides: DragGuides | null;
  dotTarget: string | undefined;
  onNodesChange(changes: NodeChange<CanvasFlowNode>[]): void;
  onNodeDragStart: OnNodeDrag<CanvasFlowNode>;
  onNodeDrag: OnNodeDrag<CanvasFlowNode>;
  onNodeDragStop: OnNodeDrag<CanvasFlowNode>;
  /** A press in the canvas, where a node drag may start. */
  notePress(point: Position): void;
  /** A primary-button press, a lost window focus: the guides go. */
  clearGuides(endTracking: boolean): void;
  clearDotTarget(): void;
}

/**
 * `graph` and `handlers` are read through references, so the returned
 * handlers stay the same for the life of the canvas.
 */
export function useNodeDrags(graph: RefObject<Graph>, handlers: DragHandlers, tapSelect: RefObject<boolean>): NodeDrags {
  const store = useStoreApi<CanvasFlowNode>();
  const tracking = useRef<GuideTracking | undefined>(undefined);
  const draggedDot = useRef<string | undefined>(undefined);
  const press = useRef<Position | undefined>(undefined);
  const correction = useRef<DragCorrection | undefined>(undefined);
  const [guides, setGuides] = useState<DragGuides | null>(null);
  const [dotTarget, setDotTarget] = useState<string | undefined>(undefined);

  const measure = useCallback(
    (id: string) => {
      const measured = store.getState().nodeLookup.get(id)?.measured;
      return measured?.width && measured.height ? { width: measured.width, height: measured.height } : undefined;
    },
    [store],
  );

  /** The wire under a dragged dot whose position (relative to its parent) is given. */
  const wireUnderDragged = useCallback(
    (dotId: string, position: Position) => {
      const { domNode, transform } = store.getState();
      if (!domNode) return undefined;
      const nodesById = nodesByIdOf(graph.current.nodes);
      const parentId = nodesById.get(dotId)?.parentId;
      const parent = parentId === undefined ? undefined : nodesById.get(parentId);
      const origin = parent ? absolutePosition(parent, nodesById) : { x: 0, y: 0 };
      const [x, y, zoom] = transform;
      const bounds = domNode.getBoundingClientRect();
      const point = {
        x: bounds.left + x + (origin.x + position.x + DOT_SIZE / 2) * zoom,
        y: bounds.top + y + (origin.y + position.y + DOT_SIZE / 2) * zoom,
      };
      return wireUnderDot(domNode, point, zoom, dotId, lightPainted(domNode));
    },
    [graph, store],
  );

  const onNodesChange = useCallback(
    (changes: NodeChange<CanvasFlowNode>[]) => {
      let next = correctChanges(correction.current, tapSelect.current ? changes.filter((change) => change.type !== 'select') : changes);
      const current = tracking.current;
      if (current) {
        const step = trackNodeChanges(current, next as NodeChange[], store.getState().transform[2]);
        tracking.current = step.tracking;
        if (step.guides !== undefined) setGuides(step.guides);
        next = step.changes as NodeChange<CanvasFlowNode>[];
      }
      if (next.length > 0) handlers.onNodesChange(next as NodeChange[]);
    },
    [handlers, store, tapSelect],
  );

  const onNodeDragStart: OnNodeDrag<CanvasFlowNode> = useCallback(
    (event, _node, nodes) => {
      handlers.onDragStart(event.altKey);
      const { nodes: graphNodes } = graph.current;
      const nodesById = nodesByIdOf(graphNodes);
      tracking.current = startGuideTracking({ dragged: nodes, touch: isTouch(event), nodes: graphNodes, nodesById, measure });
      setGuides(null);
      const only = nodes.length === 1 ? nodesById.get(nodes[0].id) : undefined;
      const unwiredDot = only?.type === 'task' && only.data.kind === 'dot' && !hasWires(graph.current, only.id);
      draggedDot.current = unwiredDot ? only.id : undefined;

      correction.current = undefined;
      const from = press.current;
      const to = clientPoint(event as unknown as Event);
      if (!from || !to || (from.x === to.x && from.y === to.y)) return;
      const zoom = store.getState().transform[2];
      correction.current = { ids: new Set(nodes.map((dragged) => dragged.id)), offset: { x: (to.x - from.x) / zoom, y: (to.y - from.y) / zoom }, dropped: false };
      onNodesChange(positionChanges(nodes, true));
      if (draggedDot.current !== undefined) setDotTarget(wireUnderDragged(draggedDot.current, shift(nodes[0].position, correction.current.offset)));
    },
    [graph, handlers, measure, onNodesChange, store, wireUnderDragged],
  );

  const onNodeDrag: OnNodeDrag<CanvasFlowNode> = useCallback(
    (event, node) => {
      handlers.onDrag(event.altKey);
      const dotId = draggedDot.current;
      if (dotId === undefined || node.id !== dotId) return;
      setDotTarget(wireUnderDragged(dotId, shift(node.position, correction.current?.offset ?? { x: 0, y: 0 })));
    },
    [handlers, wireUnderDragged],
  );

  const onNodeDragStop: OnNodeDrag<CanvasFlowNode> = useCallback(
    (event, node, nodes) => {
      const dotId = draggedDot.current;
      const offset = correction.current?.offset ?? { x: 0, y: 0 };
      let drop: { dotId: string; wireId: string } | undefined;
      if (dotId !== undefined && node.id === dotId && event.type !== 'touchcancel') {
        const wireId = wireUnderDragged(dotId, shift(node.position, offset));
        if (wireId !== undefined) drop = { dotId, wireId };
      }
      // Released right after the first move: the library reports no drop of its own.
      if (correction.current && !correction.current.dropped) onNodesChange(positionChanges(nodes, false));
      correction.current = undefined;
      draggedDot.current = undefined;
      tracking.current = undefined;
      setDotTarget(undefined);
      setGuides(null);
      handlers.onDragStop(event.altKey, new Set(nodes.map((dragged) => dragged.id)), drop);
    },
    [handlers, onNodesChange, wireUnderDragged],
  );

  const notePress = useCallback((point: Position) => {
    press.current = point;
  }, []);

  const clearGuides = useCallback((endTracking: boolean) => {
    if (endTracking) tracking.current = undefined;
    setGuides(null);
  }, []);

  const clearDotTarget = useCallback(() => setDotTarget(undefined), []);

  return { guides, dotTarget, onNodesChange, onNodeDragStart, onNodeDrag, onNodeDragStop, notePress, clearGuides, clearDotTarget };
}
