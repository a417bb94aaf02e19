// A controller over a small project with a fake canvas, for the command tests.
import type { ReactFlowInstance } from '@xyflow/react';
import { vi } from 'vitest';
import '../../canvas/view/flowChanges.testing';
import type { ProjectDocument } from '../../model/records';
import type { FileStateLabel } from '../../files/fileState';
import { rootWith } from '../state/state.testing';
import { createEditorController, type EditorController, type FileActionSource } from './useEditorController';

export interface FakeCanvas {
  instance: ReactFlowInstance;
  setViewport: ReturnType<typeof vi.fn>;
  setCenter: ReturnType<typeof vi.fn>;
}

/** A flow view whose screen and flow coordinates coincide, over an 800 x 600 stage at the origin. */
export function attachFakeCanvas(controller: EditorController, viewport = { x: 0, y: 0, zoom: 1 }): FakeCanvas {
  const setViewport = vi.fn(async () => true);
  const setCenter = vi.fn(async () => true);
  const instance = {
    screenToFlowPosition: (point: { x: number; y: number }) => ({
      x: (point.x - viewport.x) / viewport.zoom,
      y: (point.y - viewport.y) / viewport.zoom,
    }),
    getViewport: () => ({ ...viewport }),
    getZoom: () => viewport.zoom,
    getNodes: () => [],
    getNodesBounds: () => ({ x: 0, y: 0, width: 0, height: 0 }),
    setViewport,
    setCenter,
    viewportInitialized: true,
  } as unknown as ReactFlowInstance;
  const stage = document.createElement('section');
  stage.className = 'stage';
  stage.getBoundingClientRect = () => ({ left: 0, top: 0, right: 800, bottom: 600, width: 800, height: 600, x: 0, y: 0, toJSON: () => ({}) });
  controller.core.runtime.stage.current = stage;
  controller.callbacks.onReady(instance);
  return { instance, setViewport, setCenter };
}

export function controllerFor(
  project?: ProjectDocument,
  options: { source?: FileStateLabel; dirty?: boolean; compact?: boolean; hooks?: FileActionSource; switchFullscreen?: (flag: boolean) => Promise<void> } = {},
): EditorController {
  return createEditorController(rootWith(project, options.source, options.dirty), options.compact ?? false, options.hooks, {
    switchFullscreen: options.switchFullscreen ?? (async () => undefined),
  });
}
