// Adding nodes to the active canvas: from the library panel (placed in free
// space in view), from the canvas menu and drops (at a point), and dots on wires.
import { wireUnderDot } from '../../canvas/wires/hitTest';
import { lightPainted } from '../../canvas/light/hits';
import { effectiveNodeStates } from '../../editing/positions';
import { canvasPositions } from '../../editing/view';
import { createId } from '../../model/ids';
import type { NodeDefinition, Position, Size, TaskNode } from '../../model/records';
import { nodeSize } from '../../model/size';
import { telemetryRecorder } from '../../telemetry/recorder';
import { newGroup } from '../state/runtime';
import { addNodeOperation, nodeForDefinition } from './canvasCommands';
import type { EditorCore } from './editorCore';
import { FALLBACK_CENTRE, RECENTRE_DURATION, chooseSpot, recentreFor, stackedCentres } from './placement';

const KIND_FEATURES: Partial<Record<string, string>> = { image: 'node.image', table: 'node.table', comment: 'node.comment' };

export interface NodeAdding {
  /** Where a box of this size is centred in the visible canvas, in flow coordinates. */
  visibleCenterPosition(width: number, height: number): Position;
  addNode(definition: NodeDefinition, point?: Position, wireId?: string, group?: unknown): TaskNode | undefined;
  /** Adds definitions one below another from a window point (a library drop). */
  dropDefinitions(definitions: readonly NodeDefinition[], clientPoint: Position): void;
  /** The window point of a library drop, when it is over the stage. */
  libraryDropPoint(event: { target: EventTarget | null; clientX: number; clientY: number }): Position | undefined;
}

function stageSize(stage: HTMLElement | null): Size | undefined {
  if (!stage) return undefined;
  const rect = stage.getBoundingClientRect();
  return { width: rect.width, height: rect.height };
}

export function createNodeAdding(core: EditorCore): NodeAdding {
  const { runtime } = core;

  const visibleCenterPosition = (width: number, height: number): Position => {
    const stage = runtime.stage.current;
    const instance = runtime.instance;
    if (!stage || !instance) return { ...FALLBACK_CENTRE };
    const rect = stage.getBoundingClientRect();
    const centre = instance.screenToFlowPosition({ x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 });
    return { x: Math.round(centre.x - width / 2), y: Math.round(centre.y - height / 2) };
  };

  /** The drawn boxes of the task nodes the canvas shows (zoomed out, not every one is an element). */
  const obstacles = () => {
    const { nodes } = core.derived().graph;
    const states = effectiveNodeStates(nodes);
    const positions = canvasPositions(nodes);
    return nodes
      .filter((node) => node.type === 'task' && states.get(node.id)?.collapsedAncestor === undefined)
      .map((node) => ({ ...positions.get(node.id)!, ...nodeSize(node) }));
  };

  const followNode = (position: Position, size: Size) => {
    const instance = runtime.instance;
    const stage = stageSize(runtime.stage.current);
    if (!instance || !stage) return;
    const recentre = recentreFor(instance.getViewport(), stage, position, size, runtime.compact);
    if (recentre) void instance.setCenter(recentre.centre.x, recentre.centre.y, { zoom: recentre.zoom, duration: RECENTRE_DURATION });
  };

  const placeNode = (node: TaskNode, point: Position | undefined, wireId: string | undefined, group: unknown): TaskNode | undefined => {
    if (!core.derived().active) return undefined;
    telemetryRecorder.feature(KIND_FEATURES[node.data.kind] ?? 'node.add');
    const size = nodeSize(node);
    let position: Position;
    if (point) position = { x: point.x - size.width / 2, y: point.y - size.height / 2 };
    else position = chooseSpot(visibleCenterPosition(size.width, size.height), size, obstacles());
    const dot = wireId === undefined ? undefined : { wireId, linkId: createId('link') };
    // A refused splice or nesting changes nothing, the open panel included.
    if (!core.updateActiveGraph(addNodeOperation(node, position, dot), true, group)) return undefined;
    core.setView({ panel: null });
    if (!point) followNode(position, size);
    return { ...node, position };
  };

  const libraryDropPoint: NodeAdding['libraryDropPoint'] = (event) => {
    const stage = runtime.stage.current;
    const target = event.target instanceof Element ? event.target : null;
    if (!stage || !target?.closest('.stage, .drawer-backdrop')) return undefined;
    const rect = stage.getBoundingClientRect();
    const { clientX: x, clientY: y } = event;
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return undefined;
    return { x, y };
  };

  return {
    visibleCenterPosition,
    addNode: (definition, point, wireId, group) => placeNode(nodeForDefinition(definition), point, wireId, group),
    libraryDropPoint,
    dropDefinitions(definitions, clientPoint) {
      const instance = runtime.instance;
      if (!instance || definitions.length === 0) return;
      const group = definitions.length > 1 ? newGroup() : undefined;
      const nodes = definitions.map(nodeForDefinition);
      const start = instance.screenToFlowPosition(clientPoint);
      const centres = stackedCentres(
        start,
        nodes.map((node) => nodeSize(node).height),
      );
      // A single dot dropped on a wire is spliced into it.
      const stage = runtime.stage.current;
      const wireId =
        nodes.length === 1 && nodes[0].data.kind === 'dot' && stage ? wireUnderDot(stage, clientPoint, instance.getZoom(), undefined, lightPainted(stage)) : undefined;
      nodes.forEach((node, i) => placeNode(node, centres[i], wireId, group));
    },
  };
}
