// Parts of the editor that load in chunks of their own: the canvas, with the
// canvas library, and the properties panel. The start screen, all the desktop
// shows until a project is open, needs neither; a browser, which opens a
// project at once, loads them before it first draws.
import { useEffect, useReducer } from 'react';

export interface EditorPart<M> {
  /** Starts loading the part (once); resolves when it is there. */
  preload(): Promise<M>;
  /** The part's module once loaded; asks for it while `needed`. */
  useLoaded(needed: boolean): M | undefined;
}

function editorPart<M>(load: () => Promise<M>): EditorPart<M> {
  let loaded: M | undefined;
  let pending: Promise<M> | undefined;
  const preload = () => {
    pending ??= load().then(
      (module) => (loaded = module),
      (error: unknown) => {
        // A failed load (say, after an update) is tried again the next time.
        pending = undefined;
        throw error;
      },
    );
    return pending;
  };
  return {
    preload,
    useLoaded(needed) {
      const [, loadedNow] = useReducer((count: number) => count + 1, 0);
      useEffect(() => {
        if (needed && !loaded) preload().then(loadedNow, () => undefined);
      }, [needed]);
      return loaded;
    },
  };
}

export const canvasPart = editorPart(() => import('../canvas/view/CanvasView'));
export const inspectorPart = editorPart(() => import('./properties/InspectorPanel'));
