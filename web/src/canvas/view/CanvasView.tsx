import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type TouchEvent as ReactTouchEvent,
} from 'react';
import {
  applyEdgeChanges,
  applyNodeChanges,
  Background,
  BackgroundVariant,
  ReactFlow,
  ReactFlowProvider,
  SelectionMode,
  useStore,
  useStoreApi,
  type Connection,
  type ConnectionLineComponentProps,
  type Edge,
  type EdgeChange,
  type OnMove,
  type ReactFlowInstance,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import { flushSync } from 'react-dom';
import { translate, useLanguage } from '../../i18n';
import { inIdleSlices } from '../../ui/idle';
import { MAX_ZOOM, MIN_ZOOM, type Size } from '../../model/records';
import { canConnect, nodesByIdOf, wiresByInputOf } from '../../editing/wires';
import { nodeTypes, type CanvasFlowNode } from '../cards';
import { DEFAULT_TITLE_FONT, LightCardsContext, type LightCards } from '../cards/lightCards';
import { createCardFill } from '../cards/cardFill';
import { LightLayer, type LightLayerHandle } from '../light/LightLayer';
import type { TitleFont } from '../light/titles';
import { ConnectionLine, WireLegend, WireMarkers, edgeTypes, type WireEdgeRecord } from '../wires';
import { DragGuidesOverlay } from '../guides';
import { CanvasMinimap } from './CanvasMinimap';
import { CanvasToolbar } from './CanvasToolbar';
import { ConnectHint } from './ConnectHint';
import { ViewControls } from './ViewControls';
import { WireTooltipLayer, type WireTooltipHandle } from './WireTooltipLayer';
import {
  BACKGROUND,
  COMPACT_MINIMAP_SIZE,
  CONNECTION_DRAG_THRESHOLD,
  CONNECTION_LINE_STYLE,
  FIT_VIEW_OPTIONS,
  LIGHT_CARD_ZOOM,
  MINIMAP_SIZE,
  NODE_DRAG_THRESHOLD,
  isTapSelect,
  pointerOptions,
} from './options';
import { provideFlowChanges } from './flowChanges';
import { followKey, followPress } from './multiSelection';
import { admitHeld, createHeldIdsKeeper, createHeldWindowKeeper, createHeldWiresKeeper, createViewWindow, windowOfKey, type ViewState } from './heldWindow';
import { fittedViewport, initialView } from './initialView';
import { projectNodes, type NodeActions, type NodeProjectionCache } from './projection';
import { createNodeStatesKeeper, createWireProjector } from './wireReuse';
import { createPositionsKeeper } from './keptPositions';
import { dropSettledMeasures } from './settledMeasures';
import { useCanvasPointer } from './useCanvasPointer';
import { useClickConnect } from './useClickConnect';
import { useFocusSelect } from './useFocusSelect';
import { useLightSelection } from './useLightSelection';
import { useLightWires } from './useLightWires';
import { useNodeDrags } from './useNodeDrags';
import type { CanvasViewCallbacks, CanvasViewProps } from './types';
import './stage.css';
import './canvas.css';

provideFlowChanges({ applyNodeChanges, applyEdgeChanges });

// The library's attribution would sit over the minimap.
const PRO_OPTIONS = { hideAttribution: true };

/** Callbacks that always reach the latest props, so memoised children and records never go stale. */
function useStableCallbacks(props: CanvasViewCallbacks): CanvasViewCallbacks {
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  return useMemo(() => {
    const stable = {} as Record<string, unknown>;
    for (const name of Object.keys(props)) {
      if (typeof (props as unknown as Record<string, unknown>)[name] !== 'function') continue;
      stable[name] = (...args: unknown[]) => (latest.current as unknown as Record<string, (...a: unknown[]) => unknown>)[name](...args);
    }
    return stable as unknown as CanvasViewCallbacks;
    // The set of callbacks is fixed for a canvas; only their targets change.
  }, []);
}

/** The library's accessible texts, in the current language. */
function canvasAriaLabels() {
  return {
    'node.a11yDescription.default': translate('按 Enter 选择节点，按 Escape 取消选择。方向键微调位置，L、R、T、B 对齐所选节点。'),
    'edge.a11yDescription.default': translate('按 Enter 选择连线，按 Escape 取消选择。'),
    'controls.ariaLabel': translate('视图控制'),
    'minimap.ariaLabel': translate('画布缩略图'),
    'handle.ariaLabel': translate('端口'),
  };
}

function EmptyCanvas() {
  return (
    <div className="canvas-empty">
      <strong>{translate('画布为空')}</strong>
      <span>{translate('从节点库添加节点')}</span>
    </div>
  );
}

const lightZoom = (state: { transform: [number, number, number] }) => state.transform[2] < LIGHT_CARD_ZOOM;

const NO_WIRES: WireEdgeRecord[] = [];
const NO_IDS: ReadonlySet<string> = new Set();
/** How long the nodes rest before where they lie is indexed (a burst of keystrokes indexes once), in idle slices that each wait at most `INDEX_WITHIN`. */
const INDEX_QUIET = 100;
const INDEX_WITHIN = 500;

/**
 * While the light layer paints the cards, the canvas library holds only those
 * in use: selected, under the pointer (`hot`) or being edited; frames and
 * dots, which the page draws; and every card when `all` (a touch screen,
 * which has no pointer to follow).
 */
function heldNodes(nodes: CanvasFlowNode[], hot: string | undefined, whole: ReadonlySet<string>, all: boolean): CanvasFlowNode[] {
  if (all) return nodes;
  return nodes.filter((node) => node.type !== 'task' || node.data.kind === 'dot' || node.selected || node.id === hot || whole.has(node.id));
}

function CanvasInner(props: CanvasViewProps & { pane: Size; font: TitleFont }) {
  const { graph, compact, tool, wireArrow, cutNodes, unsavedTemplates } = props;
  const language = useLanguage();
  const handlers = useStableCallbacks(props);
  const markerPrefix = `wire${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const graphRef = useRef(graph);
  graphRef.current = graph;
  const tapSelect = isTapSelect(compact, tool);
  const tapSelectRef = useRef(tapSelect);
  tapSelectRef.current = tapSelect;
  const tooltip = useRef<WireTooltipHandle>(null);

  // Decided once per mounted canvas.
  const [initial] = useState(() => initialView(graph, props.pane));
  // The PNG export copies what is drawn, so it always gets whole cards.
  const store = useStoreApi<CanvasFlowNode, WireEdgeRecord>();
  // Before the first node mounts: the library's measuring reads the store's function once.
  useState(() => dropSettledMeasures(store));
  const light = useStore(lightZoom) && !props.renderAll;
  const [whole, setWholeIds] = useState(NO_IDS);
  const setWhole = useCallback(
    (id: string, isWhole: boolean) =>
      setWholeIds((current) => {
        if (current.has(id) === isWhole) return current;
        const next = new Set(current);
        if (isWhole) next.add(id);
        else next.delete(id);
        return next;
      }),
    [],
  );
  const cardFill = useMemo(createCardFill, []);
  useEffect(() => () => cardFill.dispose(), [cardFill]);
  // Drawing every card (for an export) draws each one whole at once, the view moving or not.
  const fill = props.renderAll ? undefined : cardFill;
  const lightCards = useMemo<LightCards>(() => ({ light, font: props.font, setWhole, fill }), [light, props.font, setWhole, fill]);
  const lightLayer = useRef<LightLayerHandle>(null);
  const [hot, setHot] = useState<string>();
  // Shown at once: the press that may follow must find the card's target.
  const onHot = useCallback((id: string | undefined, now: boolean) => (now ? flushSync(() => setHot(id)) : setHot(id)), []);
  // Without a hovering pointer no card can be shown on the way to it, so a touch keeps them all.
  const [touch, setTouch] = useState(() => typeof matchMedia === 'function' && matchMedia('(hover: none)').matches);

  const drags = useNodeDrags(graphRef, handlers, tapSelectRef);
  const connect = useClickConnect();
  const pointer = useCanvasPointer({ graph: graphRef, handlers, tapSelect: tapSelectRef, drags, tooltip, cancelConnection: connect.cancel });
  // The fill queue learns when the view moves: cards that come into view meanwhile draw their content in turn.
  const { onMoveStart: pointerMoveStart, onMoveEnd: pointerMoveEnd } = pointer;
  // The held window learns it too: a moving view keeps a larger window, which shrinks once the view rests.
  const viewMoving = useRef(false);
  const windowOfView = useMemo(() => createViewWindow(() => viewMoving.current), []);
  const [rests, rested] = useReducer((count: number) => count + 1, 0);
  const onMoveStart = useCallback(() => {
    viewMoving.current = true;
    cardFill.setMoving(true);
    pointerMoveStart();
  }, [cardFill, pointerMoveStart]);
  const onMoveEnd = useCallback<OnMove>(
    (event, viewport) => {
      viewMoving.current = false;
      if (windowOfView.settles(store.getState())) rested();
      cardFill.setMoving(false);
      pointerMoveEnd(event, viewport);
    },
    [cardFill, pointerMoveEnd, windowOfView, store],
  );

  const { onNodeDragStart: startNodeDrag, clearGuides } = drags;
  const onNodeDragStart = useCallback<typeof startNodeDrag>(
    (event, node, dragged) => {
      startNodeDrag(event, node, dragged);
      pointer.keepSelectionBox(node.id);
    },
    [startNodeDrag, pointer],
  );

  const actions = useMemo<NodeActions>(
    () => ({
      collapse: handlers.onCollapse,
      reorderPort: handlers.onPortReorder,
      renamePort: handlers.onPortRename,
      updateTask: handlers.onTaskUpdate,
      updateFrame: handlers.onFrameUpdate,
    }),
    [handlers],
  );
  // Records carry translated names: a new language starts a new cache.
  const nodeCache = useMemo<NodeProjectionCache>(() => new Map(), [language]);
  const projectWireSet = useMemo(() => createWireProjector(), []);
  const keepStates = useMemo(() => createNodeStatesKeeper(), []);

  const states = useMemo(() => keepStates(graph.nodes), [keepStates, graph.nodes]);
  const wires = useMemo(
    () =>
      projectWireSet({
        nodes: graph.nodes,
        edges: graph.edges,
        markerPrefix,
        dotTarget: drags.dotTarget,
        cutNodes,
        states,
        language,
      }),
    [projectWireSet, graph.nodes, graph.edges, markerPrefix, drags.dotTarget, cutNodes, states, language],
  );
  const nodes = useMemo(
    () => projectNodes({ nodes: graph.nodes, states, proxies: wires.proxies, unsavedTemplates, cutNodes, actions }, nodeCache),
    [graph.nodes, states, wires.proxies, unsavedTemplates, cutNodes, actions, nodeCache],
  );
  const keepPositions = useMemo(() => createPositionsKeeper(), []);
  const positions = useMemo(() => keepPositions(graph.nodes), [keepPositions, graph.nodes]);
  // Drawn whole, the cards are windowed: the library holds those around the view.
  const windowed = !light && !props.renderAll;
  // A new selector is asked again at once: a view come to rest may call for another window.
  const selectWindow = useMemo(() => (windowed ? (state: ViewState) => windowOfView(state) : windowOfView.release), [windowed, windowOfView, rests]);
  const heldKey = useStore(selectWindow);
  const holdWindow = useMemo(() => createHeldWindowKeeper<(typeof nodes)[number]>(), []);
  const windowNodes = useMemo(() => {
    if (light) return heldNodes(nodes, hot, whole, touch);
    if (!heldKey) return nodes;
    return holdWindow(nodes, positions, wires.edges, windowOfKey(heldKey), whole, (id) => nodeCache.get(id)?.drawn);
  }, [light, nodes, hot, whole, touch, heldKey, positions, wires.edges, nodeCache, holdWindow]);
  // Once the nodes rest, where they lie is indexed between frames, so that the next pan or zoom looks its windows up.
  useEffect(() => {
    if (!windowed) return undefined;
    let cancel = () => {};
    const timer = setTimeout(() => (cancel = inIdleSlices(holdWindow.prepare, INDEX_WITHIN)), INDEX_QUIET);
    return () => {
      clearTimeout(timer);
      cancel();
    };
  }, [windowed, nodes, positions, wires.edges, holdWindow]);
  // A view that reveals many cards at once mounts them over a few frames, nearest the middle first.
  const admitted = useRef<ReadonlySet<string>>(NO_IDS);
  const [admitting, admitMore] = useState(0);
  const admission = useMemo(() => {
    if (!heldKey) {
      admitted.current = NO_IDS;
      return { nodes: windowNodes, pending: false };
    }
    const [x, y, zoom] = store.getState().transform;
    const { width, height } = store.getState();
    const next = admitHeld(windowNodes, admitted.current, whole, positions, { x: (width / 2 - x) / zoom, y: (height / 2 - y) / zoom });
    admitted.current = next.admitted;
    return next;
    // `admitting` asks for the next slice.
  }, [heldKey, windowNodes, whole, positions, store, admitting]);
  useEffect(() => {
    if (!admission.pending) return undefined;
    const frame = requestAnimationFrame(() => admitMore((count) => count + 1));
    return () => cancelAnimationFrame(frame);
  }, [admission]);
  const flowNodes = admission.nodes;
  const keepHeldIds = useMemo(createHeldIdsKeeper, []);
  const held = useMemo(() => keepHeldIds(flowNodes), [keepHeldIds, flowNodes]);
  const keepHeldWires = useMemo(() => createHeldWiresKeeper<(typeof wires.edges)[number]>(), []);
  const flowEdges = useMemo(() => (light ? NO_WIRES : heldKey ? keepHeldWires(wires.edges, held) : wires.edges), [light, heldKey, wires.edges, held, keepHeldWires]);
  useLightSelection({ light: light || windowed, graph: graphRef, handlers, nodes, positions, edges: wires.edges, held });

  const isValidConnection = useCallback(
    (connection: Connection | Edge) =>
      canConnect(nodesByIdOf(graphRef.current.nodes), wiresByInputOf(graphRef.current.edges), {
        id: '',
        source: connection.source,
        sourceHandle: connection.sourceHandle ?? '',
        target: connection.target,
        targetHandle: connection.targetHandle ?? '',
        arrow: 'forward',
      }),
    [],
  );
  const onConnect = useCallback(
    (connection: Connection) =>
      handlers.onConnect({
        source: connection.source,
        sourceHandle: connection.sourceHandle ?? '',
        target: connection.target,
        targetHandle: connection.targetHandle ?? '',
      }),
    [handlers],
  );
  // The editor keeps the instance for coordinates, zoom and fitting; it needs no node types.
  const onInit = useCallback((instance: ReactFlowInstance<CanvasFlowNode, WireEdgeRecord>) => handlers.onReady(instance as unknown as ReactFlowInstance), [handlers]);
  const onEdgesChange = useCallback((changes: EdgeChange<WireEdgeRecord>[]) => handlers.onEdgesChange(changes as EdgeChange[]), [handlers]);
  const connectionLine = useMemo(
    () =>
      function CanvasConnectionLine(lineProps: ConnectionLineComponentProps<CanvasFlowNode>) {
        return <ConnectionLine {...(lineProps as ConnectionLineComponentProps)} arrow={wireArrow} markerPrefix={markerPrefix} />;
      },
    [wireArrow, markerPrefix],
  );

  const lightWires = useLightWires({
    layer: lightLayer,
    onHot,
    stage: props.stageRef,
    graph: graphRef,
    handlers,
    tapSelect: tapSelectRef,
    tooltip,
    showWireTooltip: pointer.showWireTooltip,
  });
  const { clear: clearLightHover } = lightWires;
  useEffect(() => {
    if (!light) clearLightHover();
  }, [light, clearLightHover]);
  // A press on a painted wire goes no further, as one on a drawn wire would not pan or select.
  const onPointerDownCapture = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      followPress(store, event);
      if (event.pointerType === 'touch') setTouch(true);
      pointer.onPointerDownCapture(event);
      if (light && lightWires.pressesWire(event)) event.stopPropagation();
    },
    [light, lightWires, pointer, store],
  );
  const onKeyDownCapture = useCallback((event: ReactKeyboardEvent<HTMLElement>) => followKey(store, event), [store]);
  const onMouseDownCapture = useCallback(
    (event: ReactMouseEvent<HTMLElement>) => {
      if (light && lightWires.pressesWire(event)) event.stopPropagation();
    },
    [light, lightWires],
  );
  const onTouchStartCapture = useCallback(
    (event: ReactTouchEvent<HTMLElement>) => {
      const touch = event.touches[0];
      if (light && touch && lightWires.pressesWire({ target: event.target, clientX: touch.clientX, clientY: touch.clientY })) event.stopPropagation();
    },
    [light, lightWires],
  );

  useEffect(() => {
    const onBlur = () => clearGuides(false);
    window.addEventListener('blur', onBlur);
    return () => window.removeEventListener('blur', onBlur);
  }, [clearGuides]);

  // The library shows the box around a rectangle's selection when it holds a
  // selected node; zoomed out, the cards the rectangle selected are held only
  // once the selection has been drawn.
  const onSelectionEnd = useCallback(
    (event: ReactMouseEvent) => {
      pointer.onSelectionEnd(event);
      if (!light) return;
      queueMicrotask(() => {
        if (graphRef.current.nodes.some((node) => node.selected)) store.setState({ nodesSelectionActive: true });
      });
    },
    [light, pointer, store],
  );

  const fitted = useCallback(() => {
    const { width, height } = store.getState();
    return fittedViewport(graphRef.current, { width, height });
  }, [store]);

  const interaction = pointerOptions(compact, tool);
  const minimap = compact ? COMPACT_MINIMAP_SIZE : MINIMAP_SIZE;
  const legend = wires.legendTypes.length > 0;
  const ariaLabelConfig = useMemo(canvasAriaLabels, [language]);
  const onFocus = useFocusSelect();

  return (
    <section
      ref={props.stageRef}
      className={`stage tool-${tool}${legend ? ' has-wire-legend' : ''}`}
      aria-label={translate('节点画布')}
      onPointerDownCapture={onPointerDownCapture}
      onKeyDownCapture={onKeyDownCapture}
      onMouseDownCapture={onMouseDownCapture}
      onTouchStartCapture={onTouchStartCapture}
      onPointerMove={light ? lightWires.onPointerMove : undefined}
      onPointerLeave={light ? lightWires.onPointerLeave : undefined}
      onClickCapture={light ? lightWires.onClickCapture : undefined}
      onDoubleClickCapture={light ? lightWires.onDoubleClickCapture : undefined}
      onContextMenu={pointer.onContextMenu}
      onFocus={onFocus}
    >
      <WireMarkers prefix={markerPrefix} />
      <LightCardsContext.Provider value={lightCards}>
        {/* The tool bars come before the graph, so the keyboard reaches them first. */}
        <CanvasToolbar
          compact={compact}
          focus={props.focus}
          tool={tool}
          wireArrow={wireArrow}
          searchOpen={props.searchOpen}
          inspectorVisible={props.inspectorVisible}
          canUndo={props.canUndo}
          canRedo={props.canRedo}
          canPack={props.canPack}
          hasSelection={props.hasSelection}
          onOpenPanel={handlers.onOpenPanel}
          onTool={handlers.onTool}
          onUndo={handlers.onUndo}
          onRedo={handlers.onRedo}
          onWireArrow={handlers.onWireArrow}
          onAddGroup={handlers.onAddGroup}
          onPack={handlers.onPack}
          onRemove={handlers.onRemove}
          onSearch={handlers.onSearch}
          onToggleInspector={handlers.onToggleInspector}
          onFocus={handlers.onFocus}
        />
        <ViewControls fitted={fitted} onCancelConnection={connect.cancel} canFocusSelection={props.canFocusSelection} onFocusSelection={handlers.onFocusSelection} />
        <ReactFlow<CanvasFlowNode, WireEdgeRecord>
          nodes={flowNodes}
          edges={flowEdges}
          nodeTypes={nodeTypes}
          edgeTypes={edgeTypes}
          colorMode="dark"
          minZoom={MIN_ZOOM}
          maxZoom={MAX_ZOOM}
          defaultViewport={initial.viewport}
          fitView={initial.fit}
          fitViewOptions={FIT_VIEW_OPTIONS}
          selectionOnDrag={interaction.selectionOnDrag}
          selectionMode={SelectionMode.Partial}
          // Presses and selection keys set the library's multi-selection flag from their own modifiers.
          multiSelectionKeyCode={null}
          panOnDrag={interaction.panOnDrag}
          panActivationKeyCode={null}
          // The wheel zooms without a key; watching one would re-render the pane at every Control press.
          zoomActivationKeyCode={null}
          selectNodesOnDrag={interaction.selectNodesOnDrag}
          nodeDragThreshold={NODE_DRAG_THRESHOLD}
          connectionDragThreshold={CONNECTION_DRAG_THRESHOLD}
          zoomOnScroll
          zoomOnPinch
          zoomOnDoubleClick={false}
          deleteKeyCode={null}
          elevateNodesOnSelect={false}
          zIndexMode="manual"
          connectOnClick
          isValidConnection={isValidConnection}
          connectionLineComponent={connectionLine}
          connectionLineStyle={CONNECTION_LINE_STYLE}
          onlyRenderVisibleElements={!props.renderAll}
          proOptions={PRO_OPTIONS}
          ariaLabelConfig={ariaLabelConfig}
          onInit={onInit}
          onNodesChange={drags.onNodesChange}
          onEdgesChange={onEdgesChange}
          onConnect={onConnect}
          onClickConnectStart={connect.onClickConnectStart}
          onClickConnectEnd={connect.onClickConnectEnd}
          onNodeDragStart={onNodeDragStart}
          onNodeDrag={drags.onNodeDrag}
          onNodeDragStop={drags.onNodeDragStop}
          onNodeClick={pointer.onNodeClick}
          onNodeDoubleClick={pointer.onNodeDoubleClick}
          onEdgeClick={pointer.onEdgeClick}
          onEdgeDoubleClick={pointer.onEdgeDoubleClick}
          onEdgeMouseEnter={pointer.onEdgeHover}
          onEdgeMouseMove={pointer.onEdgeHover}
          onEdgeMouseLeave={pointer.onEdgeLeave}
          onPaneClick={pointer.onPaneClick}
          onSelectionStart={pointer.onSelectionStart}
          onSelectionEnd={onSelectionEnd}
          onMoveStart={onMoveStart}
          onMove={pointer.onMove}
          onMoveEnd={onMoveEnd}
        >
          {light && <LightLayer ref={lightLayer} nodes={nodes} positions={positions} edges={wires.edges} font={props.font} whole={whole} />}
          {drags.guides && <DragGuidesOverlay guides={drags.guides} />}
          <Background variant={BackgroundVariant.Dots} gap={BACKGROUND.gap} size={BACKGROUND.size} color={BACKGROUND.color} bgColor={BACKGROUND.bgColor} />
          <WireLegend types={wires.legendTypes} minimapWidth={minimap.width} minimapHeight={minimap.height} />
          <CanvasMinimap nodes={nodes} positions={positions} width={minimap.width} height={minimap.height} label={translate('画布缩略图')} />
          {connect.pending && <ConnectHint pick={connect.pending} onCancel={connect.cancel} />}
          {graph.nodes.length === 0 && <EmptyCanvas />}
        </ReactFlow>
      </LightCardsContext.Provider>
      <WireTooltipLayer ref={tooltip} />
    </section>
  );
}

/**
 * The editing surface for one graph. A controlled view: it draws what it is
 * given and reports every intention through its callbacks.
 */
export function CanvasView(props: CanvasViewProps) {
  // The pane's size is read before any node goes in, so the first drawing
  // already leaves out the nodes outside the view.
  // The cards' font is read there too, for the titles of light cards.
  const [pane, setPane] = useState<Size>();
  const [font, setFont] = useState<TitleFont>(DEFAULT_TITLE_FONT);
  const probe = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (pane) return;
    const element = probe.current;
    const box = element?.getBoundingClientRect();
    if (element) {
      const style = getComputedStyle(element);
      const size = parseFloat(style.fontSize);
      if (style.fontFamily && size > 0) setFont({ family: style.fontFamily, size });
    }
    setPane({ width: box?.width ?? 0, height: box?.height ?? 0 });
  }, [pane]);
  if (!pane) return <section ref={probe} className={`stage tool-${props.tool}`} aria-label={translate('节点画布')} />;
  return (
    <ReactFlowProvider initialWidth={pane.width} initialHeight={pane.height}>
      <CanvasInner {...props} pane={pane} font={font} />
    </ReactFlowProvider>
  );
}
