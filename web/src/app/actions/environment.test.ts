// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { DRAW_PRIORITY, DrawQueue } from '../../canvas/pictures/drawQueue';
import type { DrawRequest, DrawResult } from '../../canvas/pictures/types';
import { picturesReady } from './environment';

describe('picturesReady', () => {
  beforeEach(() => {
    setLanguage('en');
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  it('says how many pictures are ready while it waits, draws hidden cards\' pictures first meanwhile, and clears its notice', async () => {
    const stage = document.createElement('div');
    stage.innerHTML = '<div class="react-flow__node"><img data-picture="shown"></div><div class="react-flow__node"><div data-picture="loading"></div></div>';
    let notification: { message: string } | null = null;
    const notices: Array<string | null> = [];
    const core = {
      notify: (toast: { message: string } | null) => {
        notification = toast;
        notices.push(toast?.message ?? null);
      },
      get: () => ({ notification }) as never,
    };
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
    const ready = picturesReady(core as never, stage);
    await vi.advanceTimersByTimeAsync(300);
    stage.querySelector('[data-picture="loading"]')!.setAttribute('data-picture', 'shown');
    await vi.advanceTimersByTimeAsync(200);
    await ready;
    expect(notices).toEqual(['Waiting for images: 1 of 2 ready…', null]);
    expect(started).toEqual(['busy', 'hidden']);
  });
});
