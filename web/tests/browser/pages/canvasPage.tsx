// A page that mounts the canvas on one fixture graph and plays the editor's
// part in the simplest way: node, wire and connection changes are applied to
// the graph, every callback is recorded for the tests in `window.__canvas`,
// and a right click on a node opens a small node menu.
import { useCallback, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { applyEdgeChanges, type Edge, type ReactFlowInstance } from '@xyflow/react';
import type { Graph, Viewport, Wire, WireArrow } from '../../../src/model/records';
import { connectWire } from '../../../src/editing/wires';
import type { CanvasTool, CanvasViewCallbacks } from '../../../src/canvas/view';
import { ContextMenu, menuAnchorFromEvent, type ContextMenuItem, type MenuAnchor } from '../../../src/ui';
import { SearchBar } from '../../../src/canvas/search';
import { createEmptyProject } from '../../../src/model/factories';
import { fixtureFor } from './fixtures';
import { mountTestPage, TestCanvas, withNodeChanges, withQueryZoom } from './testCanvas';

interface Recorded {
  name: string;
  args: unknown[];
}

export interface CanvasPageApi {
  ready: boolean;
  events: Recorded[];
  graph(): Graph;
  viewport(): Viewport | undefined;
  setViewport(viewport: Viewport, duration?: number): Promise<boolean>;
  /** How many nodes the canvas library holds. */
  held(): number;
  /** performance.now() of the first frame in which every drawn node had been measured. */
  firstPaint?: number;
}

declare global {
  interface Window {
    __canvas: CanvasPageApi;
  }
}

const query = new URLSearchParams(location.search);
const initial = withQueryZoom(fixtureFor(query), query);

let latestGraph = initial;
let instance: ReactFlowInstance | undefined;
const api: CanvasPageApi = {
  ready: false,
  events: [],
  graph: () => latestGraph,
  viewport: () => instance?.getViewport(),
  setViewport: (viewport, duration) => instance?.setViewport(viewport, { duration }) ?? Promise.resolve(false),
  held: () => instance?.getNodes().length ?? 0,
};
window.__canvas = api;

/** Plain data for the tests: sets become arrays, events become their type and target. */
function plain(value: unknown): unknown {
  if (value instanceof Set) return [...value];
  if (value instanceof Event || (typeof value === 'object' && value !== null && 'nativeEvent' in value)) {
    const event = value as { type: string; target: EventTarget | null };
    const target = event.target instanceof Element ? event.target.closest('[data-id]')?.getAttribute('data-id') : undefined;
    return { type: event.type, target };
  }
  if (typeof value === 'function') return 'function';
  return value;
}

function record(name: string, args: unknown[]): void {
  api.events.push({ name, args: JSON.parse(JSON.stringify(args.map(plain))) as unknown[] });
}

// Records the first frame in which nodes are drawn and none waits for measuring.
function watchFirstPaint(): void {
  const check = () => {
    const drawn = document.querySelectorAll<HTMLElement>('.react-flow__node');
    const waiting = [...drawn].some((element) => element.style.visibility === 'hidden');
    // Zoomed out, the cards are painted by the light layer.
    const painted = (document.querySelector('canvas.light-layer') as { scene?: { cards: Map<string, unknown> } } | null)?.scene?.cards.size ?? 0;
    if ((drawn.length > 0 || painted > 0) && !waiting) {
      requestAnimationFrame(() => {
        api.firstPaint = performance.now();
      });
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

let wireCount = 0;

function Page() {
  const [graph, setGraph] = useState<Graph>(initial);
  const [tool, setTool] = useState<CanvasTool>((query.get('tool') as CanvasTool) ?? 'pointer');
  const [wireArrow, setWireArrow] = useState<WireArrow>((query.get('arrow') as WireArrow) ?? 'forward');
  const [menu, setMenu] = useState<{ anchor: MenuAnchor; nodeId: string } | undefined>(undefined);
  const stageRef = useRef<HTMLElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const [searchOpen, setSearchOpen] = useState(query.get('search') === '1');
  latestGraph = graph;

  const update = useCallback((change: (graph: Graph) => Graph) => {
    setGraph((current) => {
      const next = change(current);
      latestGraph = next;
      return next;
    });
  }, []);

  const onContextMenu = useCallback((event: ReactMouseEvent<HTMLElement>) => {
    record('onContextMenu', [event]);
    const nodeElement = event.target instanceof Element ? event.target.closest('.react-flow__node') : null;
    const nodeId = nodeElement?.getAttribute('data-id');
    if (!nodeId) return;
    setMenu({ anchor: menuAnchorFromEvent(event), nodeId });
  }, []);

  const recorder = (name: keyof CanvasViewCallbacks) => (...args: unknown[]) => record(name, args);
  const callbacks: CanvasViewCallbacks = {
    onNodesChange: (changes) => {
      record('onNodesChange', [changes]);
      update((current) => withNodeChanges(current, changes));
    },
    onEdgesChange: (changes) => {
      record('onEdgesChange', [changes]);
      update((current) => ({ ...current, edges: applyEdgeChanges(changes, current.edges as unknown as Edge[]) as unknown as Wire[] }));
    },
    onConnect: (connection) => {
      record('onConnect', [connection]);
      update((current) => connectWire(current, { id: `new-${(wireCount += 1)}`, ...connection, arrow: wireArrow }));
    },
    onDragStart: recorder('onDragStart'),
    onDrag: () => undefined,
    onDragStop: recorder('onDragStop'),
    onSelectWires: recorder('onSelectWires'),
    onInsertDot: recorder('onInsertDot'),
    onMobileSelect: recorder('onMobileSelect'),
    onClearSelection: recorder('onClearSelection'),
    onInspect: recorder('onInspect'),
    onViewport: recorder('onViewport'),
    onReady: (flow) => {
      instance = flow;
      api.ready = true;
      record('onReady', []);
    },
    onContextMenu,
    onCollapse: recorder('onCollapse'),
    onPortReorder: recorder('onPortReorder'),
    onPortRename: recorder('onPortRename'),
    onTaskUpdate: recorder('onTaskUpdate'),
    onFrameUpdate: recorder('onFrameUpdate'),
    onOpenPanel: recorder('onOpenPanel'),
    onTool: (next) => {
      record('onTool', [next]);
      setTool(next);
    },
    onUndo: recorder('onUndo'),
    onRedo: recorder('onRedo'),
    onWireArrow: (arrow) => {
      record('onWireArrow', [arrow]);
      setWireArrow(arrow);
    },
    onAddGroup: recorder('onAddGroup'),
    onPack: recorder('onPack'),
    onRemove: recorder('onRemove'),
    onSearch: () => {
      record('onSearch', []);
      setSearchOpen(true);
    },
    onToggleInspector: recorder('onToggleInspector'),
    onFocus: recorder('onFocus'),
    onFocusSelection: recorder('onFocusSelection'),
  };

  const menuItems = (nodeId: string): ContextMenuItem[] => [
    { id: 'inspect', label: 'Inspect', run: () => record('menu', ['inspect', nodeId]) },
    {
      id: 'arrange',
      label: 'Arrange',
      children: [
        { id: 'left', label: 'Align left', run: () => record('menu', ['left', nodeId]) },
        { id: 'top', label: 'Align top', run: () => record('menu', ['top', nodeId]) },
      ],
    },
  ];

  return (
    <TestCanvas
      {...callbacks}
      graph={graph}
      stageRef={stageRef}
      compact={query.get('compact') === '1'}
      tool={tool}
      wireArrow={wireArrow}
      searchOpen={searchOpen}
      hasSelection={graph.nodes.some((node) => node.selected)}
    >
      {searchOpen && (
        <SearchBar
          project={{ ...createEmptyProject(), nodes: graph.nodes, edges: graph.edges }}
          inputRef={searchRef}
          blocked={false}
          onJump={(match, scope) => record('onJump', [match.key, scope])}
          onClose={() => setSearchOpen(false)}
        />
      )}
      {menu && <ContextMenu anchor={menu.anchor} label="Node" items={menuItems(menu.nodeId)} onClose={() => setMenu(undefined)} />}
    </TestCanvas>
  );
}

document.addEventListener('contextmenu', (event) => event.preventDefault(), { capture: true });
document.documentElement.style.height = '100%';
watchFirstPaint();
mountTestPage(<Page />);
