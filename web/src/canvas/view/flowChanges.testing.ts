// Tests that apply canvas changes without mounting a canvas load the library's
// appliers the way the canvas does when it loads.
import { applyEdgeChanges, applyNodeChanges } from '@xyflow/react';
import { provideFlowChanges } from './flowChanges';

provideFlowChanges({ applyNodeChanges, applyEdgeChanges });
