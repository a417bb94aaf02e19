import type { MouseEvent as ReactMouseEvent, RefObject } from 'react';
import type { EdgeChange, NodeChange, ReactFlowInstance } from '@xyflow/react';
import type { FrameData, Graph, Viewport } from '../../model/records';
import type { PortSide } from '../cards';
import type { TaskUpdate } from './projection';
import type { CanvasToolbarCallbacks, CanvasToolbarState } from './CanvasToolbar';

/** The four ends of a new wire. */
export interface WireConnection {
  source: string;
  sourceHandle: string;
  target: string;
  targetHandle: string;
}

/** A single unwired dot dropped onto a wire. */
export interface DotDrop {
  dotId: string;
  wireId: string;
}

export interface CanvasViewCallbacks extends CanvasToolbarCallbacks {
  onNodesChange(changes: NodeChange[]): void;
  onEdgesChange(changes: EdgeChange[]): void;
  onConnect(connection: WireConnection): void;
  onDragStart(alt: boolean): void;
  onDrag(alt: boolean): void;
  onDragStop(alt: boolean, ids: Set<string>, drop?: DotDrop): void;
  onSelectWires(ids: Set<string>): void;
  onInsertDot(wireId: string, point: { x: number; y: number }): void;
  onMobileSelect(id: string): void;
  onClearSelection(): void;
  onInspect(id: string): void;
  onViewport(viewport: Viewport): void;
  onReady(instance: ReactFlowInstance): void;
  onContextMenu(event: ReactMouseEvent<HTMLElement>): void;
  onCollapse(id: string): void;
  onPortReorder(id: string, side: PortSide, portId: string, index: number): void;
  onPortRename(id: string, side: PortSide, portId: string, name: string): void;
  onTaskUpdate(id: string, update: TaskUpdate): void;
  onFrameUpdate(id: string, patch: Partial<FrameData>): void;
  onFocusSelection(): void;
}

export interface CanvasViewProps extends CanvasViewCallbacks, CanvasToolbarState {
  /** Nodes in parent-first order. */
  graph: Graph;
  /** Presets not saved in the active node library. */
  unsavedTemplates: ReadonlySet<string>;
  /** Nodes marked by a pending cut. */
  cutNodes?: ReadonlySet<string>;
  /** Filled with the canvas's outer element. */
  stageRef: RefObject<HTMLElement | null>;
  canFocusSelection: boolean;
  /**
   * Draws every node, not only those in view: set while the PNG export
   * captures the canvas, which copies what is drawn.
   */
  renderAll?: boolean;
}
