// Effects that run for the whole editor window: the workspace draft, the
// wire-arrow preference, the notification's time, resize gestures and the end
// of a browser's full screen.
import { useEffect, useMemo, useRef, useState } from 'react';
import { createDraftKeeper, sameButViewport, type InitialWorkspace } from '../../files/workspaceDraft';
import { saveWireArrowPreference } from '../../files/wireArrowPreference';
import { toastDuration } from '../dialogs';
import { useBrowserFullscreenExit } from '../layout';
import type { EditorCore } from '../controller/editorCore';
import { hasProjectFor } from '../../files/fileState';
import { isDocumentDirty } from './documentState';
import { newGroup } from './runtime';
import type { RootState } from './rootState';
import { watchGestures, type GestureWatch } from './gestureWatch';
import { inIdleSlices, whenIdle } from '../../ui/idle';
import { commitPendingEdits } from '../../ui/pendingEdits';

/** The draft is in storage at most this long after the last change. */
export const DRAFT_DELAY = 300;
/** The least of that time left for writing the draft; half as much again as the last write's time when that is more. */
export const DRAFT_WRITE_ALLOWANCE = 50;
/** The most of the time before that in which the draft is written as soon as the page is idle; a write's own length is taken from it. */
export const DRAFT_IDLE_WINDOW = 100;
/** No write begins sooner after a change, so a run of quick changes is written once. */
export const DRAFT_QUIET = 100;
/**
 * No write begins sooner after a pan, zoom or drag ends: gestures come in
 * runs, and a write of the whole draft would take a frame of the next one.
 */
export const DRAFT_GESTURE_PAUSE = DRAFT_DELAY;
/**
 * An edit made `DRAFT_DELAY` ago or more waits only for the gesture under way
 * and this long a pause in gesture input after it, not for a whole
 * `DRAFT_GESTURE_PAUSE`: a user who keeps panning makes no longer pauses, and
 * the edit would stay out of the draft for as long as the panning goes on.
 */
export const DRAFT_EDIT_PAUSE = 100;
/**
 * The most an edit's write waits, past `DRAFT_DELAY` and counted from the
 * first edit since the last store, for gesture input to pause (a wheel that
 * never stops, a press whose release never comes). A change of the view alone
 * (a pan's or zoom's new viewport) waits however long gestures go on.
 */
export const DRAFT_HOLD_LIMIT = 5000;
/** Changes pause this long before the draft's text is written ahead. */
export const DRAFT_PREPARE_AFTER = 50;
const RESIZE_SELECTOR = '.frame-resize-handle, .table-track, input[type="range"]';

/** A project and its unsaved state, as the draft holds them. */
export interface DraftRecord {
  project: RootState['document']['project'];
  dirty: boolean;
}

/** The draft is kept for local projects only, never while a cloud project or none is open. */
function draftToStore(state: RootState): DraftRecord | undefined {
  if (!hasProjectFor(state.fileState) || state.cloudProject) return undefined;
  return { project: state.document.project, dirty: isDocumentDirty(state.document) };
}

/**
 * When, counted from a change, the draft's write is asked for in idle time,
 * and how long it may wait for it, so that a write that takes as long as the
 * last one (with half as much again to spare) ends within `DRAFT_DELAY`.
 * Before the first write its time is unknown, so it is asked for as soon as
 * changes pause. A write in idle time still holds up an input that comes
 * while it runs, for as long as it runs, so the longer the last write took
 * the less of the idle window is kept: a slow write starts late, after a
 * pause that a run of typing seldom makes. A write that fits only without
 * room to spare is done as soon as changes pause; one too long to end in
 * time waits for the changes to pause longer instead, so that a run of
 * changes with short pauses is written less often.
 */
export function draftSchedule(lastStoreTime: number | undefined): { idleFrom: number; within: number } {
  if (lastStoreTime === undefined) return { idleFrom: DRAFT_QUIET, within: DRAFT_IDLE_WINDOW };
  const allowance = Math.max(DRAFT_WRITE_ALLOWANCE, Math.ceil(lastStoreTime * 1.5));
  const latest = DRAFT_DELAY - allowance;
  if (latest >= DRAFT_QUIET) {
    const idleFrom = Math.max(DRAFT_QUIET, latest - Math.max(0, DRAFT_IDLE_WINDOW - Math.ceil(lastStoreTime)));
    return { idleFrom, within: latest - idleFrom };
  }
  if (DRAFT_QUIET + lastStoreTime < DRAFT_DELAY) return { idleFrom: DRAFT_QUIET, within: 0 };
  return { idleFrom: DRAFT_DELAY - DRAFT_IDLE_WINDOW, within: DRAFT_IDLE_WINDOW };
}

/**
 * The draft storage already holds when the editor starts from it: the whole
 * stored draft came back (no wire was dropped reading it). Otherwise none.
 */
export function restoredDraft(start: RootState, workspace: InitialWorkspace): DraftRecord | undefined {
  if (workspace.source !== '本地草稿' || (workspace.removedInputEdges ?? 0) > 0) return undefined;
  return draftToStore(start);
}

export function useEditorEffects(core: EditorCore, state: RootState, stored?: DraftRecord): void {
  // Writes only when the draft's text or unsaved state changed, so a draft
  // just restored is not written straight back.
  const [keeper] = useState(() => createDraftKeeper(stored));
  const draft = draftToStore(state);
  const draftProject = draft?.project;
  const draftDirty = draft?.dirty;
  // Counted from the drawing that shows the change: the effect runs only after it is painted.
  const changedAt = useMemo(() => Date.now(), [draftProject, draftDirty]);
  const gestures = useRef<GestureWatch | undefined>(undefined);
  // When the first edit since the last store (taken or refused) was made, and
  // the last edit: the new view stored at the end of every pan or zoom must
  // not start an edit's time again, or a user who keeps panning would keep it
  // out of the draft.
  const unwrittenSince = useRef<number | undefined>(undefined);
  const editedAt = useRef(0);
  const previous = useRef<DraftRecord | undefined>(undefined);
  useEffect(() => {
    const watch = watchGestures();
    gestures.current = watch;
    return () => watch.dispose();
  }, []);
  useEffect(() => {
    if (!draftProject || draftDirty === undefined) return;
    const before = previous.current;
    previous.current = { project: draftProject, dirty: draftDirty };
    if (!before || before.dirty !== draftDirty || !sameButViewport(before.project, draftProject)) editedAt.current = changedAt;
    const cancels: (() => void)[] = [];
    const later = (task: () => void, delay: number) => {
      const timer = setTimeout(task, delay);
      cancels.push(() => clearTimeout(timer));
    };
    // What changed is written ahead in idle time once changes pause; a project just opened is written whole there.
    later(() => cancels.push(inIdleSlices((more) => keeper.prepare(draftProject, more))), DRAFT_PREPARE_AFTER);
    // A store that storage refused ends the edit's hold as one it took does:
    // the refused draft is the keeper's last, so a new view after it is a
    // view, and a new edit holds for gestures for its own limit. Past that
    // limit the next edit of a project too large to store would otherwise be
    // tried at once, in the middle of whatever gesture is under way.
    const write = () => {
      keeper.keep(draftProject, draftDirty);
      unwrittenSince.current = undefined;
    };
    const { idleFrom, within } = draftSchedule(keeper.lastStoreTime());
    const viewOnly = keeper.onlyViewChanged(draftProject, draftDirty);
    if (!viewOnly) unwrittenSince.current ??= editedAt.current;
    // An edit's time runs from the last edit; a new view's from itself.
    const from = viewOnly ? changedAt : editedAt.current;
    const holdUntil = viewOnly ? Infinity : unwrittenSince.current! + DRAFT_DELAY + DRAFT_HOLD_LIMIT;
    // A write due in the middle of a pan, zoom or drag, or just after one,
    // waits for gestures to pause, so that they keep their frames: a new view
    // until none has run for a while, an edit as long only at first, then
    // until the input pauses briefly, and no longer than its hold limit.
    const writeEdit = () => {
      const watch = gestures.current;
      const now = Date.now();
      const left = holdUntil - now;
      // Right after an edit (the end of a drag, say) the next gesture may follow at once, as after a new view.
      const lateIn = editedAt.current + DRAFT_DELAY - now;
      const pause = !watch ? 0 : lateIn > 0 ? DRAFT_GESTURE_PAUSE - watch.sinceEnd() : DRAFT_EDIT_PAUSE - watch.sinceInput();
      if (pause <= 0 || left <= 0) write();
      else later(writeEdit, Math.min(pause, left, lateIn > 0 ? lateIn : Infinity));
    };
    const writeWhenIdle = () =>
      cancels.push(
        whenIdle(() => {
          const watch = gestures.current;
          const left = holdUntil - Date.now();
          if (!watch || left <= 0) return write();
          if (!viewOnly) return writeEdit();
          if (watch.active()) {
            cancels.push(watch.whenEnded(() => later(writeWhenIdle, DRAFT_GESTURE_PAUSE)));
            return;
          }
          const pause = DRAFT_GESTURE_PAUSE - watch.sinceEnd();
          if (pause > 0) later(writeWhenIdle, pause);
          else write();
        }, within),
      );
    later(writeWhenIdle, Math.max(0, idleFrom - (Date.now() - from)));
    return () => cancels.forEach((cancel) => cancel());
  }, [keeper, draftProject, draftDirty, changedAt]);

  useEffect(() => {
    // The page may be going away for good: its own state is stored even where
    // another window of the page wrote a draft after this one's last write.
    const onPageHide = () => {
      // Text still being typed goes into the project first, as a save would take it.
      commitPendingEdits();
      const latest = draftToStore(core.get());
      if (!latest) return;
      keeper.keep(latest.project, latest.dirty, true);
      unwrittenSince.current = undefined;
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
