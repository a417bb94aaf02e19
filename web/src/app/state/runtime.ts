// What the editor root keeps beside its record without drawing it: the live
// canvas, element references, the running gestures and one-shot requests.
import type { ReactFlowInstance } from '@xyflow/react';

export interface DragGesture {
  /** Alt was held at the drag's last report: moved nodes change frames on drop. */
  transfer: boolean;
  group: object;
}

export interface ResizeGesture {
  pointer: number;
  group: object;
}

export interface PendingReveal {
  key: string;
  nodeId: string;
}

export interface EditorRuntime {
  stage: { current: HTMLElement | null };
  /** The canvas area, whose stage cell holds the canvas or what stands in for it. */
  canvasArea: { current: HTMLDivElement | null };
  searchInput: { current: HTMLInputElement | null };
  fileInput: { current: HTMLInputElement | null };
  /** The flow view of the mounted canvas; cleared on every canvas switch and install. */
  instance: ReactFlowInstance | null;
  pendingReveal: PendingReveal | null;
  drag: DragGesture | null;
  resize: ResizeGesture | null;
  /** A full-screen switch is under way. */
  fullscreenSwitching: boolean;
  /** The compact layout applies (followed by the root on every drawing). */
  compact: boolean;
  /**
   * The workspace is being laid out for a moment to measure the stage an
   * automation run will leave; a canvas that the run replaces is not drawn for it.
   */
  layoutPreview: boolean;
}

export function createRuntime(compact = false): EditorRuntime {
  return {
    stage: { current: null },
    canvasArea: { current: null },
    searchInput: { current: null },
    fileInput: { current: null },
    instance: null,
    pendingReveal: null,
    drag: null,
    resize: null,
    fullscreenSwitching: false,
    compact,
    layoutPreview: false,
  };
}

/** A fresh edit-group token; compared by identity only. */
export function newGroup(): object {
  return {};
}
