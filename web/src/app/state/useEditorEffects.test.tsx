// @vitest-environment jsdom
import { act, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { cleanup, render } from '../../ui/render.testing';
import { InlineEditor } from '../../ui/InlineEditor';
import { WIRE_ARROW_KEY } from '../../files/wireArrowPreference';
import { WORKSPACE_DRAFT_KEY } from '../../files/workspaceDraft';
import { project, task } from '../../model/fixtures.testing';
import { controllerFor } from '../controller/controller.testing';
import type { EditorController } from '../controller/useEditorController';
import type { FileStateLabel } from '../../files/fileState';
import { useStore } from './store';
import {
  DRAFT_DELAY,
  DRAFT_HOLD_LIMIT,
  DRAFT_IDLE_WINDOW,
  DRAFT_PREPARE_AFTER,
  DRAFT_QUIET,
  DRAFT_WRITE_ALLOWANCE,
  DRAFT_GESTURE_PAUSE,
  DRAFT_EDIT_PAUSE,
  draftSchedule,
  restoredDraft,
  useEditorEffects,
  type DraftRecord,
} from './useEditorEffects';
import { cloudSummary } from '../cloud/cloud.testing';

function Effects({ controller, stored }: { controller: EditorController; stored?: DraftRecord }) {
  useEditorEffects(controller.core, useStore(controller.core.store), stored);
  return null;
}

function mount(source: FileStateLabel = '已打开', restored?: (controller: EditorController) => DraftRecord | undefined) {
  const controller = controllerFor(project({ name: 'P', nodes: [task('a')] }), { source });
  render(<Effects controller={controller} stored={restored?.(controller)} />);
  return controller;
}

const storedDraft = () => {
  const text = localStorage.getItem(WORKSPACE_DRAFT_KEY);
  return text ? (JSON.parse(text) as { dirty: boolean; contents: string }) : null;
};

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('workspace draft', () => {
  it('is stored within 300 ms of the last change, each change starting the time again, with the unsaved state', () => {
    const { core } = mount();
    const writeBy = DRAFT_DELAY - DRAFT_WRITE_ALLOWANCE;
    expect(writeBy).toBeLessThanOrEqual(300);
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    act(() => core.updateProject((p) => ({ ...p, name: 'one' })));
    act(() => vi.advanceTimersByTime(writeBy - 10));
    act(() => core.updateProject((p) => ({ ...p, name: 'two' })));
    act(() => vi.advanceTimersByTime(writeBy - 10));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('P');
    act(() => vi.advanceTimersByTime(10));
    expect(storedDraft()?.dirty).toBe(true);
    expect(JSON.parse(storedDraft()!.contents).name).toBe('two');
  });

  it('is stored again for a view change, still as saved', () => {
    const { core } = mount();
    act(() => core.store.set((state) => ({ ...state, document: { ...state.document, project: { ...state.document.project, viewport: { x: 1, y: 2, zoom: 1 } } } })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    expect(storedDraft()?.dirty).toBe(false);
    expect(JSON.parse(storedDraft()!.contents).viewport).toEqual({ x: 1, y: 2, zoom: 1 });
  });

  it('is written again only when its text or unsaved state changed', () => {
    const { core } = mount();
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const draftWrites = () => setItem.mock.calls.filter(([key]) => key === WORKSPACE_DRAFT_KEY).length;
    // Selecting a node changes the project but not what a draft holds.
    act(() => core.updateProject((p) => ({ ...p, nodes: p.nodes.map((node) => ({ ...node, selected: true })) }), false));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    expect(draftWrites()).toBe(0);
    act(() => core.updateProject((p) => ({ ...p, name: 'renamed' })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    expect(draftWrites()).toBe(1);
    expect(storedDraft()?.dirty).toBe(true);
    setItem.mockRestore();
  });

  it('is written in idle time where it can, yet no later than 300 ms after the last change', () => {
    const idle: { callback: IdleRequestCallback; timeout?: number }[] = [];
    vi.stubGlobal('requestIdleCallback', (callback: IdleRequestCallback, options?: IdleRequestOptions) => idle.push({ callback, timeout: options?.timeout }));
    vi.stubGlobal('cancelIdleCallback', () => undefined);
    const { core } = mount();
    act(() => core.updateProject((p) => ({ ...p, name: 'later' })));
    // The first write's time is unknown: it is asked for as soon as changes pause.
    const idleFrom = DRAFT_QUIET;
    act(() => vi.advanceTimersByTime(idleFrom - 1));
    const before = idle.length;
    act(() => vi.advanceTimersByTime(1));
    expect(idle.length).toBe(before + 1);
    // Requested at the start of the window, with the rest of the time, less the write's, as its limit.
    expect(idleFrom + idle.at(-1)!.timeout! + DRAFT_WRITE_ALLOWANCE).toBeLessThanOrEqual(300);
    expect(storedDraft()).toBeNull();
    act(() => idle.at(-1)!.callback({ didTimeout: false, timeRemaining: () => 10 }));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('later');
  });

  it.each([0, 40, 100, 101, 150, 199, 200, 1000])('asks for a write after a write of %i ms so that one as long ends in time, never right after a change', (last) => {
    const { idleFrom, within } = draftSchedule(last);
    expect(idleFrom).toBeGreaterThanOrEqual(DRAFT_QUIET);
    expect(within).toBeGreaterThanOrEqual(0);
    const roomy = Math.max(DRAFT_WRITE_ALLOWANCE, last * 1.5);
    // With half as much again to spare where that fits, else with none.
    if (DRAFT_QUIET + roomy <= DRAFT_DELAY) expect(idleFrom + within + roomy).toBeLessThanOrEqual(DRAFT_DELAY);
    else if (DRAFT_QUIET + last < DRAFT_DELAY) expect(idleFrom + within + last).toBeLessThanOrEqual(DRAFT_DELAY);
    // A write too long to fit waits for a longer pause, still asked for within the time.
    else {
      expect(idleFrom + within).toBe(DRAFT_DELAY);
      expect(within).toBeGreaterThan(0);
    }
  });

  it.each([15, 60, 90])('after a write of %i ms, writes nothing while changes come 150 ms apart, as typing on a slow machine does', (took) => {
    // Always idle: a write asked for in idle time starts at once.
    vi.stubGlobal('requestIdleCallback', (callback: IdleRequestCallback) => setTimeout(() => callback({ didTimeout: false, timeRemaining: () => 50 }), 0));
    vi.stubGlobal('cancelIdleCallback', (handle: number) => clearTimeout(handle));
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    const setItem = Storage.prototype.setItem;
    const writes = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === WORKSPACE_DRAFT_KEY) clock += took;
      setItem.call(this, key, value);
    });
    const draftWrites = () => writes.mock.calls.filter(([key]) => key === WORKSPACE_DRAFT_KEY).length;
    const { core } = mount();
    act(() => core.updateProject((p) => ({ ...p, name: 'first' })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    expect(draftWrites()).toBe(1);
    for (const name of ['t', 'ty', 'typ', 'typi', 'typin', 'typing']) {
      act(() => core.updateProject((p) => ({ ...p, name })));
      act(() => vi.advanceTimersByTime(150));
    }
    expect(draftWrites()).toBe(1);
    // Still in storage by the time a write as long as the last ends within the delay.
    act(() => vi.advanceTimersByTime(DRAFT_DELAY - 150 - took));
    expect(draftWrites()).toBe(2);
    expect(JSON.parse(storedDraft()!.contents).name).toBe('typing');
  });

  it('writes a draft that took too long to fit after a longer pause, by its time-out when the page is never idle', () => {
    // Idle callbacks run only at their time-out; one without a time-out never runs.
    vi.stubGlobal('requestIdleCallback', (callback: IdleRequestCallback, options?: IdleRequestOptions) =>
      options?.timeout ? setTimeout(() => callback({ didTimeout: true, timeRemaining: () => 0 }), options.timeout) : 0,
    );
    vi.stubGlobal('cancelIdleCallback', (handle: number) => clearTimeout(handle));
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => clock);
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      clock += 1000;
      setItem.call(this, key, value);
    });
    const { core } = mount();
    act(() => core.updateProject((p) => ({ ...p, name: 'slow' })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('slow');
    act(() => core.updateProject((p) => ({ ...p, name: 'next' })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY - DRAFT_IDLE_WINDOW));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('slow');
    act(() => vi.advanceTimersByTime(DRAFT_IDLE_WINDOW));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('next');
  });

  it('writes the opened project ahead in idle slices until none is left', () => {
    const idle: IdleRequestCallback[] = [];
    vi.stubGlobal('requestIdleCallback', (callback: IdleRequestCallback) => idle.push(callback));
    vi.stubGlobal('cancelIdleCallback', () => undefined);
    mount();
    expect(idle).toHaveLength(0);
    act(() => vi.advanceTimersByTime(DRAFT_PREPARE_AFTER));
    expect(idle).toHaveLength(1);
    act(() => idle[0]({ didTimeout: false, timeRemaining: () => 0 }));
    expect(idle).toHaveLength(2);
    act(() => idle[1]({ didTimeout: false, timeRemaining: () => 10 }));
    expect(idle).toHaveLength(2);
  });

  it.each<[string, FileStateLabel, number, number]>([
    ['restored whole', '本地草稿', 0, 0],
    ['restored with dropped wires', '本地草稿', 1, 1],
    ['opened from a file', '已打开', 0, 1],
  ])('is not written back when the editor starts from a draft %s and nothing changed', (_name, source, removedInputEdges, writes) => {
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const { core } = mount(source, (controller) => restoredDraft(controller.core.get(), { project: controller.core.get().document.project, dirty: false, source, removedInputEdges }));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY * 2));
    expect(setItem.mock.calls.filter(([key]) => key === WORKSPACE_DRAFT_KEY)).toHaveLength(writes);
    act(() => core.updateProject((p) => ({ ...p, name: 'edited' })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('edited');
    setItem.mockRestore();
  });

  const press = (type: string, pointerId: number) => () => window.dispatchEvent(new PointerEvent(type, { pointerId }));
  const wheel = () => window.dispatchEvent(new WheelEvent('wheel', { deltaY: 120 }));
  it.each<[string, () => void, () => void, () => void]>([
    ['a press', press('pointerdown', 1), () => {}, press('pointerup', 1)],
    ['two pointers, until both are released', () => (press('pointerdown', 1)(), press('pointerdown', 2)()), press('pointerup', 1), press('pointerup', 2)],
    ['a cancelled press', press('pointerdown', 1), () => {}, press('pointercancel', 1)],
    ['a press the window loses with its focus', press('pointerdown', 1), () => {}, () => window.dispatchEvent(new Event('blur'))],
    ['a run of wheel steps, until they pause', wheel, wheel, () => {}],
  ])('holds an edit while %s goes on, then writes it once the input pauses briefly', (_name, start, during, end) => {
    const { core } = mount();
    act(() => core.updateProject((p) => ({ ...p, name: 'held' })));
    act(() => vi.advanceTimersByTime(50));
    start();
    for (let step = 0; step < 20; step += 1) {
      act(() => vi.advanceTimersByTime(50));
      during();
    }
    expect(JSON.parse(storedDraft()?.contents ?? '{}').name).not.toBe('held');
    end();
    act(() => vi.advanceTimersByTime(DRAFT_EDIT_PAUSE - 10));
    expect(JSON.parse(storedDraft()?.contents ?? '{}').name).not.toBe('held');
    act(() => vi.advanceTimersByTime(10));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('held');
  });

  it('keeps the write of an edit just made out of the short gap before a gesture that follows at once, as after a new view', () => {
    const { core } = mount();
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    // The last step of a drag, its release, and soon after it the press of a pan.
    press('pointerdown', 1)();
    act(() => core.updateProject((p) => ({ ...p, name: 'dropped' })));
    act(() => vi.advanceTimersByTime(10));
    press('pointerup', 1)();
    act(() => vi.advanceTimersByTime(DRAFT_GESTURE_PAUSE - 40));
    expect(JSON.parse(storedDraft()?.contents ?? '{}').name).not.toBe('dropped');
    press('pointerdown', 1)();
    act(() => vi.advanceTimersByTime(400));
    expect(JSON.parse(storedDraft()?.contents ?? '{}').name).not.toBe('dropped');
    press('pointerup', 1)();
    act(() => vi.advanceTimersByTime(DRAFT_EDIT_PAUSE));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('dropped');
  });

  // A pan or zoom as a user makes them again and again: input for 400 ms, then a pause, and the new view stored at the end.
  const gestureRun = (core: EditorController['core'], kind: 'pan' | 'wheel', pauseMs: number, until: () => boolean, limit: number) => {
    let x = 0;
    for (let elapsed = 0; elapsed < limit && !until(); elapsed += 400 + pauseMs) {
      if (kind === 'pan') press('pointerdown', 1)();
      for (let step = 0; step < 400; step += 20) {
        if (kind === 'wheel') wheel();
        act(() => vi.advanceTimersByTime(20));
        if (until()) return elapsed + step + 20;
      }
      if (kind === 'pan') press('pointerup', 1)();
      moveView(core, (x += 10));
      for (let step = 0; step < pauseMs; step += 10) {
        act(() => vi.advanceTimersByTime(10));
        if (until()) return elapsed + 400 + step + 10;
      }
    }
    return Infinity;
  };

  it.each<['pan' | 'wheel', number]>([
    ['pan', 200],
    ['pan', 250],
    ['wheel', 200],
    ['wheel', 250],
  ])('writes an edit within a second while %s gestures with pauses of %i ms go on', (kind, pauseMs) => {
    const { core } = mount();
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    act(() => core.updateProject((p) => ({ ...p, name: 'nudged' })));
    const stored = () => JSON.parse(storedDraft()?.contents ?? '{}').name === 'nudged';
    const took = gestureRun(core, kind, pauseMs, stored, 30_000);
    expect(took).toBeLessThanOrEqual(1000);
  });

  it('writes an edit by its hold limit, counted from the edit, while a wheel never pauses and new views keep coming', () => {
    const { core } = mount();
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    act(() => core.updateProject((p) => ({ ...p, name: 'nudged' })));
    const stored = () => JSON.parse(storedDraft()?.contents ?? '{}').name === 'nudged';
    let elapsed = 0;
    for (; elapsed < 30_000 && !stored(); elapsed += 20) {
      wheel();
      if (elapsed % 400 === 0) moveView(core, elapsed);
      act(() => vi.advanceTimersByTime(20));
    }
    expect(elapsed).toBeGreaterThan(DRAFT_DELAY);
    expect(elapsed).toBeLessThanOrEqual(DRAFT_DELAY + DRAFT_HOLD_LIMIT);
  });

  /**
   * Every attempt to store the draft, each noting whether a pointer was
   * pressed; storage takes them, or refuses them all as a full one does.
   */
  const watchStores = (refuse: boolean) => {
    let pressed = false;
    const onDown = () => (pressed = true);
    const onUp = () => (pressed = false);
    window.addEventListener('pointerdown', onDown);
    window.addEventListener('pointerup', onUp);
    onTestFinished(() => {
      window.removeEventListener('pointerdown', onDown);
      window.removeEventListener('pointerup', onUp);
    });
    const attempts: boolean[] = [];
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === WORKSPACE_DRAFT_KEY) {
        attempts.push(pressed);
        if (refuse) throw new DOMException('full', 'QuotaExceededError');
      }
      setItem.call(this, key, value);
    });
    return attempts;
  };

  /** An edit whose store is attempted, then waited on past its longest hold, so only gestures hold the next one back. */
  const pastHoldLimit = (core: EditorController['core']) => {
    act(() => core.updateProject((p) => ({ ...p, name: 'too large' })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY + DRAFT_HOLD_LIMIT + 1000));
  };

  it('makes no store attempt during the pans that follow at once after storage refused an edit past its hold limit', () => {
    const pauseMs = 50;
    const attempts = watchStores(true);
    const { core } = mount();
    pastHoldLimit(core);
    expect(attempts).toEqual([false]);
    gestureRun(core, 'pan', pauseMs, () => false, 20 * (400 + pauseMs));
    expect(attempts.filter((during) => during)).toEqual([]);
    // The views are stored, as storage refuses them, only once gestures pause.
    act(() => vi.advanceTimersByTime(DRAFT_GESTURE_PAUSE * 2));
    expect(attempts.length).toBeGreaterThan(1);
  });

  // Gestures with edits made while a pointer is pressed, ten times with short pauses between them.
  const step = (ms: number) => act(() => vi.advanceTimersByTime(ms));
  const heldGestures: [string, (core: EditorController['core'], round: number) => void][] = [
    [
      'pans with a nudge made during each',
      (core, round) => {
        press('pointerdown', 1)();
        step(150);
        act(() => core.updateProject((p) => ({ ...p, name: `nudge ${round}` })));
        step(350);
        press('pointerup', 1)();
      },
    ],
    [
      'node drags that stop a while before the release',
      (core, round) => {
        press('pointerdown', 1)();
        for (let move = 0; move < 10; move += 1) {
          act(() => core.updateProject((p) => ({ ...p, name: `drag ${round}.${move}` })));
          step(30);
        }
        step(400);
        press('pointerup', 1)();
      },
    ],
  ];

  it.each(heldGestures)('makes no more store attempts during %s after storage refused an edit than when it takes them', (_name, gesture) => {
    const heldAttempts = (refuse: boolean) => {
      localStorage.clear();
      const attempts = watchStores(refuse);
      const { core } = mount();
      pastHoldLimit(core);
      const before = attempts.length;
      for (let round = 0; round < 10; round += 1) {
        gesture(core, round);
        step(150);
      }
      step(DRAFT_DELAY + DRAFT_HOLD_LIMIT);
      cleanup();
      vi.restoreAllMocks();
      const during = attempts.slice(before);
      // The edits were tried all the same, between the gestures.
      expect(during.length).toBeGreaterThan(0);
      return during.filter((held) => held).length;
    };
    const taken = heldAttempts(false);
    expect(heldAttempts(true)).toBeLessThanOrEqual(taken);
    expect(taken).toBe(0);
  });

  const moveView = (core: EditorController['core'], x: number) =>
    act(() => core.store.set((state) => ({ ...state, document: { ...state.document, project: { ...state.document.project, viewport: { x, y: 0, zoom: 1 } } } })));
  const storedView = () => JSON.parse(storedDraft()?.contents ?? '{}').viewport as { x: number } | undefined;

  it('stores a new view once no gesture has run for a while, however long the gestures go on', () => {
    const { core } = mount();
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    press('pointerdown', 1)();
    press('pointerup', 1)();
    // The view a pan ends on, while the next gesture may follow at once.
    moveView(core, 10);
    act(() => vi.advanceTimersByTime(DRAFT_GESTURE_PAUSE - 10));
    expect(storedView()?.x).not.toBe(10);
    press('pointerdown', 1)();
    act(() => vi.advanceTimersByTime(DRAFT_HOLD_LIMIT * 2));
    expect(storedView()?.x).not.toBe(10);
    press('pointerup', 1)();
    act(() => vi.advanceTimersByTime(DRAFT_GESTURE_PAUSE - 10));
    expect(storedView()?.x).not.toBe(10);
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    expect(storedView()?.x).toBe(10);
  });

  it('holds an edit followed by a new view no longer than an edit alone', () => {
    const { core } = mount();
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    press('pointerdown', 1)();
    act(() => core.updateProject((p) => ({ ...p, name: 'moved' })));
    moveView(core, 20);
    act(() => vi.advanceTimersByTime(DRAFT_DELAY + DRAFT_HOLD_LIMIT));
    expect(JSON.parse(storedDraft()!.contents)).toMatchObject({ name: 'moved', viewport: { x: 20 } });
  });

  it('is stored during a press whose release never comes, once it has waited its longest', () => {
    const { core } = mount();
    act(() => core.updateProject((p) => ({ ...p, name: 'stuck' })));
    press('pointerdown', 1)();
    act(() => vi.advanceTimersByTime(DRAFT_DELAY + DRAFT_HOLD_LIMIT - 1));
    expect(storedDraft()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('stuck');
  });

  it('is stored when the page is hidden', () => {
    const { core } = mount();
    act(() => core.updateProject((p) => ({ ...p, name: 'leaving' })));
    window.dispatchEvent(new Event('pagehide'));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('leaving');
  });

  it('commits a name still being typed when the page is hidden, in one undo step, and stores it', () => {
    const controller = mount();
    const { core } = controller;
    const Renaming = () => {
      const [open, setOpen] = useState(true);
      return open ? <InlineEditor value="P" label="Name" onCommit={(name) => core.updateProject((p) => ({ ...p, name }))} onClose={() => setOpen(false)} /> : null;
    };
    const { host } = render(<Renaming />);
    const input = host.querySelector('input')!;
    input.value = 'Typed';
    const steps = core.get().document.history.undo.length;
    act(() => window.dispatchEvent(new Event('pagehide')));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('Typed');
    expect(storedDraft()?.dirty).toBe(true);
    expect(core.get().document.history.undo).toHaveLength(steps + 1);
    expect(host.querySelector('input')).toBeNull();
  });

  it('stores its own state when the page is hidden, though another window wrote after its last write', () => {
    const { core } = mount();
    act(() => core.updateProject((p) => ({ ...p, name: 'A-v2-latest' })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY));
    localStorage.setItem(WORKSPACE_DRAFT_KEY, JSON.stringify({ dirty: true, contents: JSON.stringify({ ...JSON.parse(storedDraft()!.contents), name: 'A-v1' }) }));
    window.dispatchEvent(new Event('pagehide'));
    expect(JSON.parse(storedDraft()!.contents).name).toBe('A-v2-latest');
  });

  it.each<[string, FileStateLabel, boolean]>([
    ['while no project is open', '未打开项目', false],
    ['while a cloud project is open', '已打开云端项目', true],
  ])('is never stored %s', (_name, source, cloud) => {
    const { core } = mount(source);
    if (cloud) act(() => core.set({ cloudProject: cloudSummary() }));
    act(() => core.updateProject((p) => ({ ...p, name: 'x' })));
    act(() => vi.advanceTimersByTime(DRAFT_DELAY * 2));
    window.dispatchEvent(new Event('pagehide'));
    expect(storedDraft()).toBeNull();
  });
});

describe('window effects', () => {
  it('stores the wire arrow whenever it changes', () => {
    const { core } = mount();
    expect(localStorage.getItem(WIRE_ARROW_KEY)).toBe('forward');
    act(() => core.setView({ wireArrow: 'parallel' }));
    expect(localStorage.getItem(WIRE_ARROW_KEY)).toBe('parallel');
  });

  it('removes a notification after its time, restarting it for a new one', () => {
    const { core } = mount();
    act(() => core.notify({ message: 'error', error: true }));
    act(() => vi.advanceTimersByTime(5000));
    act(() => core.notify({ message: 'plain' }));
    act(() => vi.advanceTimersByTime(2600));
    expect(core.get().notification?.message).toBe('plain');
    act(() => vi.advanceTimersByTime(100));
    expect(core.get().notification).toBeNull();
  });

  it('runs a resize gesture from a press on a slider until that pointer is released', () => {
    const { core } = mount();
    const slider = document.createElement('input');
    slider.type = 'range';
    document.body.append(slider);
    slider.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 7 }));
    expect(core.busy().resize).toBe(true);
    window.dispatchEvent(new PointerEvent('pointerup', { pointerId: 8 }));
    expect(core.busy().resize).toBe(true);
    window.dispatchEvent(new PointerEvent('pointerup', { pointerId: 7 }));
    expect(core.busy().resize).toBe(false);
    document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, pointerId: 9 }));
    expect(core.busy().resize).toBe(false);
    slider.remove();
  });
});
