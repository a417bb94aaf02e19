// How the canvas library applies the node and wire changes the canvas reports.
// The library loads with the canvas, in a chunk of its own that the start
// screen does without; the canvas fills these in when it loads, and the
// editor applies changes only once a canvas has reported them.
import type { applyEdgeChanges, applyNodeChanges } from '@xyflow/react';

export interface FlowChanges {
  applyNodeChanges: typeof applyNodeChanges;
  applyEdgeChanges: typeof applyEdgeChanges;
}

let provided: FlowChanges | undefined;

export function provideFlowChanges(changes: FlowChanges): void {
  provided = changes;
}

export function flowChanges(): FlowChanges {
  if (!provided) throw new Error('The canvas is not loaded.');
  return provided;
}
