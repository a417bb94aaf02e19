// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DRAW_PRIORITY, DrawQueue } from '../../canvas/pictures/drawQueue';
import type { DrawRequest, DrawResult } from '../../canvas/pictures/types';
import { defaultEnvironment } from './environment';

describe('drawAllNodes', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', (step: FrameRequestCallback) => setTimeout(() => step(0), 16));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  /** The editor as the environment sees it, with a canvas whose nodes are all shown. */
  function editor() {
    let state = { drawAllNodes: false, notification: null };
    const core = {
      runtime: { stage: { current: document.createElement('div') } },
      derived: () => ({ graph: { nodes: [] } }),
      get: () => state,
      set: (patch: Partial<typeof state>) => (state = { ...state, ...patch }),
      notify: vi.fn(),
    };
    return { core, drawn: () => state.drawAllNodes, env: defaultEnvironment(core as never) };
  }

  const held = async (env: ReturnType<typeof editor>['env']) => {
    const holding = env.drawAllNodes!();
    await vi.advanceTimersByTimeAsync(100);
    return holding;
  };

  it('keeps every node drawn until the last export holding it lets go, however often each lets go', async () => {
    const { env, drawn } = editor();
    const first = await held(env);
    const second = await held(env);
    expect(drawn()).toBe(true);
    first();
    first();
    expect(drawn()).toBe(true);
    second();
    expect(drawn()).toBe(false);
  });

  it('draws the pictures of cards outside the view first while it holds', async () => {
    const started: string[] = [];
    // The first drawing ends after 100 ms; the rest never do.
    const drawer = (request: DrawRequest) => {
      started.push('url' in request.source ? request.source.url : '');
      return new Promise<DrawResult>((_, reject) => started.length === 1 && setTimeout(() => reject(new Error('failed')), 100));
    };
    const queue = new DrawQueue(drawer, { running: 1, addresses: 1 });
    queue.want({ source: { url: 'busy' }, box: { width: 1, height: 1 }, scale: 2 });
    queue.want({ source: { url: 'hidden' }, box: { width: 1, height: 1 }, scale: 2 }, DRAW_PRIORITY.hidden);
    queue.want({ source: { url: 'shown' }, box: { width: 1, height: 1 }, scale: 2 }, DRAW_PRIORITY.inView);
    await vi.advanceTimersByTimeAsync(0);
    const release = await held(editor().env);
    await vi.advanceTimersByTimeAsync(200);
    release();
    expect(started).toEqual(['busy', 'hidden']);
  });
});
