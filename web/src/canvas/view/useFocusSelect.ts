import { useCallback, type FocusEvent } from 'react';
import { useStoreApi, type EdgeChange, type NodeChange } from '@xyflow/react';

type Kind = 'node' | 'edge';

/** The node or wire whose own element took the focus, if it is one. */
function focusedItem(target: Element): { kind: Kind; id: string } | undefined {
  const kind = target.classList.contains('react-flow__node') ? 'node' : target.classList.contains('react-flow__edge') ? 'edge' : undefined;
  const id = target.getAttribute('data-id');
  return kind && id ? { kind, id } : undefined;
}

/**
 * Keyboard focus moving onto a node or a wire selects it alone, as a plain
 * click would, so the keys that act on the selection (Delete, the arrows)
 * act on what is seen focused. Focus from a pointer press is left to the
 * press itself (which may be a Shift-click adding to the selection), and an
 * item already selected keeps the selection it is part of.
 */
export function useFocusSelect(): (event: FocusEvent<HTMLElement>) => void {
  const store = useStoreApi();
  return useCallback(
    (event: FocusEvent<HTMLElement>) => {
      const target = event.target;
      if (!(target instanceof Element) || !target.matches(':focus-visible')) return;
      const item = focusedItem(target);
      if (!item) return;
      const { nodeLookup, edgeLookup, triggerNodeChanges, triggerEdgeChanges } = store.getState();
      const lookup = item.kind === 'node' ? nodeLookup : edgeLookup;
      if (lookup.get(item.id)?.selected) return;
      const nodeChanges: NodeChange[] = [];
      for (const [id, node] of nodeLookup) {
        const selected = item.kind === 'node' && id === item.id;
        if (Boolean(node.selected) !== selected) nodeChanges.push({ type: 'select', id, selected });
      }
      const edgeChanges: EdgeChange[] = [];
      for (const [id, edge] of edgeLookup) {
        const selected = item.kind === 'edge' && id === item.id;
        if (Boolean(edge.selected) !== selected) edgeChanges.push({ type: 'select', id, selected });
      }
      if (nodeChanges.length > 0) triggerNodeChanges(nodeChanges);
      if (edgeChanges.length > 0) triggerEdgeChanges(edgeChanges);
    },
    [store],
  );
}
