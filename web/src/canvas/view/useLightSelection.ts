// Selection while the light layer paints the canvas. The canvas library then
// holds only the cards in use (selected, under the pointer, being edited),
// frames and dots, and no wires; this hook carries its selection rules to
// the painted rest, as they would hold if it held everything:
// - selecting nodes without a multi-selection key, or clearing the
//   selection, unselects the wires as well;
// - a selection rectangle selects the painted cards it touches, and exactly
//   the wires of the nodes it touches.
import { useEffect, useRef, type RefObject } from 'react';
import { useStoreApi, type EdgeChange, type NodeChange, type ReactFlowState } from '@xyflow/react';
import type { Graph, Position, Wire } from '../../model/records';
import type { CanvasFlowNode } from '../cards';
import type { WireEdgeRecord } from '../wires';
import type { CanvasViewCallbacks } from './types';

export interface LightSelectionInput {
  light: boolean;
  graph: RefObject<Graph>;
  handlers: Pick<CanvasViewCallbacks, 'onEdgesChange'>;
  /** Every drawn node, where it is on the canvas, the drawn wires, and the ids the library holds. */
  nodes: readonly CanvasFlowNode[];
  positions: ReadonlyMap<string, Position>;
  edges: readonly WireEdgeRecord[];
  held: ReadonlySet<string>;
}

type State = ReactFlowState<CanvasFlowNode, WireEdgeRecord>;

/** Wire selection changes that leave exactly `wanted` selected. */
function wireChanges(graph: Graph, wanted: ReadonlySet<string>): EdgeChange[] {
  const changes: EdgeChange[] = [];
  for (const wire of graph.edges) {
    const selected = wanted.has(wire.id);
    if ((wire.selected === true) !== selected) changes.push({ type: 'select', id: wire.id, selected });
  }
  return changes;
}

const selectedWiresOf = new WeakMap<readonly Wire[], readonly Wire[]>();

/** Changes that unselect every wire; the selected wires are found once per wire list, as clicks on nodes leave it as it is. */
function unselectChanges(graph: Graph): EdgeChange[] {
  let selected = selectedWiresOf.get(graph.edges);
  if (!selected) {
    selected = graph.edges.filter((wire) => wire.selected === true);
    selectedWiresOf.set(graph.edges, selected);
  }
  return selected.map((wire) => ({ type: 'select', id: wire.id, selected: false }));
}

export function useLightSelection(input: LightSelectionInput): void {
  const store = useStoreApi<CanvasFlowNode, WireEdgeRecord>();
  const latest = useRef(input);
  latest.current = input;
  const { light } = input;

  useEffect(() => {
    if (!light) return undefined;
    const unselectWires = () => {
      const { graph, handlers } = latest.current;
      const changes = unselectChanges(graph.current);
      if (changes.length > 0) handlers.onEdgesChange(changes);
    };
    const { addSelectedNodes, resetSelectedElements } = store.getState();
    store.setState({
      addSelectedNodes(ids) {
        addSelectedNodes(ids);
        if (!store.getState().multiSelectionActive) unselectWires();
      },
      resetSelectedElements() {
        resetSelectedElements();
        if (store.getState().elementsSelectable) unselectWires();
      },
    });

    // What the library does with the nodes it holds, for the others and the wires.
    const selectInRectangle = (state: State) => {
      const rect = state.userSelectionRect;
      if (!rect) return;
      const { nodes, positions, edges, held, graph, handlers } = latest.current;
      const [tx, ty, zoom] = state.transform;
      const left = (rect.x - tx) / zoom;
      const top = (rect.y - ty) / zoom;
      const right = left + rect.width / zoom;
      const bottom = top + rect.height / zoom;
      const inside = new Set<string>();
      const added: NodeChange<CanvasFlowNode>[] = [];
      for (const node of nodes) {
        if (node.hidden || node.selectable === false) continue;
        const at = positions.get(node.id);
        const width = node.measured?.width ?? 0;
        const height = node.measured?.height ?? 0;
        if (!at || Math.min(right, at.x + width) <= Math.max(left, at.x) || Math.min(bottom, at.y + height) <= Math.max(top, at.y)) continue;
        inside.add(node.id);
        if (!held.has(node.id) && !node.selected) added.push({ type: 'select', id: node.id, selected: true });
      }
      if (added.length > 0) state.triggerNodeChanges(added);
      const wires = new Set<string>();
      for (const edge of edges) {
        if (edge.selectable !== false && (inside.has(edge.source) || inside.has(edge.target))) wires.add(edge.id);
      }
      const changes = wireChanges(graph.current, wires);
      if (changes.length > 0) handlers.onEdgesChange(changes);
    };
    let rectangle = store.getState().userSelectionRect;
    const unsubscribe = store.subscribe((state) => {
      if (state.userSelectionRect === rectangle) return;
      rectangle = state.userSelectionRect;
      if (state.userSelectionActive) selectInRectangle(state);
    });
    return () => {
      unsubscribe();
      store.setState({ addSelectedNodes, resetSelectedElements });
    };
  }, [light, store]);
}
