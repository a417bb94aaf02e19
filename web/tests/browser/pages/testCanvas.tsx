// What the canvas test pages share: the canvas mounted over the whole window
// with the editor's state props at fixed values a page may override, node
// changes applied to the graph as the editor would, and the page's mounting.
import type { ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { applyNodeChanges, type Node, type NodeChange } from '@xyflow/react';
import type { Graph, GraphNode } from '../../../src/model/records';
import { CanvasView, type CanvasViewProps } from '../../../src/canvas/view';

type Defaulted =
  | 'unsavedTemplates'
  | 'compact'
  | 'focus'
  | 'tool'
  | 'wireArrow'
  | 'searchOpen'
  | 'inspectorVisible'
  | 'canFocusSelection'
  | 'canUndo'
  | 'canRedo'
  | 'canPack'
  | 'hasSelection';

export type TestCanvasProps = Omit<CanvasViewProps, Defaulted> & Partial<Pick<CanvasViewProps, Defaulted>> & { children?: ReactNode };

export function TestCanvas({ children, ...props }: TestCanvasProps) {
  return (
    <div style={{ position: 'fixed', inset: 0 }}>
      <CanvasView
        unsavedTemplates={new Set()}
        compact={false}
        focus={false}
        tool="pointer"
        wireArrow="forward"
        searchOpen={false}
        inspectorVisible
        canFocusSelection={false}
        canUndo={false}
        canRedo={false}
        canPack={false}
        hasSelection={false}
        {...props}
      />
      {children}
    </div>
  );
}

export function withNodeChanges(graph: Graph, changes: NodeChange[]): Graph {
  return { ...graph, nodes: applyNodeChanges(changes, graph.nodes as unknown as Node[]) as unknown as GraphNode[] };
}

/** A `zoom` in the query replaces the graph's zoom (at the usual offset when the graph has no viewport). */
export function withQueryZoom(graph: Graph, query: URLSearchParams): Graph {
  const zoom = Number(query.get('zoom'));
  return zoom > 0 ? { ...graph, viewport: { x: 40, y: 80, ...graph.viewport, zoom } } : graph;
}

export function mountTestPage(page: ReactNode): void {
  document.body.style.margin = '0';
  document.body.style.color = '#e6ebf4';
  document.body.style.font = '14px system-ui, sans-serif';
  createRoot(document.getElementById('root')!).render(page);
}
