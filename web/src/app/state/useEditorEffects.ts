// Effects that run for the whole editor window: the workspace draft, the
// wire-arrow preference, the notification's time, resize gestures and the end
// of a browser's full screen.
import { useEffect, useState } from 'react';
import { createDraftKeeper } from '../../files/workspaceDraft';
import { saveWireArrowPreference } from '../../files/wireArrowPreference';
import { toastDuration } from '../dialogs';
import { useBrowserFullscreenExit } from '../layout';
import type { EditorCore } from '../commands/editorCore';
import { hasProjectFor } from './fileState';
import { isDocumentDirty } from './documentState';
import { newGroup } from './runtime';
import type { RootState } from './rootState';

export const DRAFT_DELAY = 300;
/** The longest a draft due to be stored waits for the page to be idle. */
export const DRAFT_IDLE_LIMIT = 1000;
const RESIZE_SELECTOR = '.frame-resize-handle, .table-track, input[type="range"]';

/** The draft is kept for local projects only, never while a cloud project or none is open. */
function draftToStore(state: RootState): { project: RootState['document']['project']; dirty: boolean } | undefined {
  if (!hasProjectFor(state.fileState) || state.cloudProject) return undefined;
  return { project: state.document.project, dirty: isDocumentDirty(state.document) };
}

/**
 * Runs `task` once the page is idle (at most `DRAFT_IDLE_LIMIT` later), so
 * writing a large draft never holds up the next input or frame; where idle
 * callbacks are missing it runs at once. Answers the function that cancels it.
 */
function whenIdle(task: () => void): (() => void) | undefined {
  if (typeof requestIdleCallback !== 'function') {
    task();
    return undefined;
  }
  const handle = requestIdleCallback(task, { timeout: DRAFT_IDLE_LIMIT });
  return () => cancelIdleCallback(handle);
}

export function useEditorEffects(core: EditorCore, state: RootState): void {
  // Writes only when the draft's text or unsaved state changed.
  const [keeper] = useState(createDraftKeeper);
  const draft = draftToStore(state);
  const draftProject = draft?.project;
  const draftDirty = draft?.dirty;
  useEffect(() => {
    if (!draftProject || draftDirty === undefined) return;
    let cancelIdle: (() => void) | undefined;
    const timer = setTimeout(() => {
      cancelIdle = whenIdle(() => keeper.keep(draftProject, draftDirty));
    }, DRAFT_DELAY);
    return () => {
      clearTimeout(timer);
      cancelIdle?.();
    };
  }, [keeper, draftProject, draftDirty]);

  useEffect(() => {
    const onPageHide = () => {
      const latest = draftToStore(core.get());
      if (latest) keeper.keep(latest.project, latest.dirty);
    };
    window.addEventListener('pagehide', onPageHide);
    return () => window.removeEventListener('pagehide', onPageHide);
  }, [core, keeper]);

  const { wireArrow } = state.view;
  useEffect(() => saveWireArrowPreference(wireArrow), [wireArrow]);

  const { notification } = state;
  useEffect(() => {
    if (!notification) return;
    const timer = setTimeout(() => {
      if (core.get().notification === notification) core.notify(null);
    }, toastDuration(notification));
    return () => clearTimeout(timer);
  }, [core, notification]);

  // Everything edited during one press on a resize handle, track divider or
  // slider becomes one undo step.
  useEffect(() => {
    const { runtime } = core;
    const onDown = (event: PointerEvent) => {
      if (event.button !== 0 || runtime.resize) return;
      if (event.target instanceof Element && event.target.closest(RESIZE_SELECTOR)) {
        runtime.resize = { pointer: event.pointerId, group: newGroup() };
      }
    };
    const onUp = (event: PointerEvent) => {
      if (runtime.resize?.pointer === event.pointerId) runtime.resize = null;
    };
    const onBlur = () => {
      runtime.resize = null;
    };
    window.addEventListener('pointerdown', onDown, true);
    window.addEventListener('pointerup', onUp, true);
    window.addEventListener('pointercancel', onUp, true);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('pointerup', onUp, true);
      window.removeEventListener('pointercancel', onUp, true);
      window.removeEventListener('blur', onBlur);
    };
  }, [core]);

  useBrowserFullscreenExit(() => core.setView({ focus: false, panel: null }));
}
