// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import limits from '../../../../config/pictures.json';
import { waitForPictures, type PictureCount } from './pictureWait';

/** A stage of cards showing pictures in these states; answers a function that sets a card's state. */
function stage(...states: string[]): [HTMLElement, (index: number, state: string) => void] {
  const root = document.createElement('div');
  root.innerHTML = states.map((state) => `<div class="react-flow__node"><div data-picture="${state}"></div></div>`).join('');
  return [root, (index, state) => root.querySelectorAll('[data-picture]')[index].setAttribute('data-picture', state)];
}

describe('waitForPictures', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('ends at once when no picture is coming', async () => {
    const [root] = stage('shown', 'failed', 'empty', 'live');
    await expect(waitForPictures(root)).resolves.toEqual({ total: 3, loading: 0 });
  });

  it('ends when the last picture is drawn or fails, reporting progress meanwhile', async () => {
    const [root, set] = stage('loading', 'loading', 'shown', 'empty');
    const progress: PictureCount[] = [];
    let ended: PictureCount | undefined;
    void waitForPictures(root, (count) => progress.push(count)).then((count) => (ended = count));
    await vi.advanceTimersByTimeAsync(1000);
    set(0, 'shown');
    await vi.advanceTimersByTimeAsync(1000);
    expect(ended).toBeUndefined();
    set(1, 'failed');
    await vi.advanceTimersByTimeAsync(200);
    expect(ended).toEqual({ total: 3, loading: 0 });
    expect(progress).toEqual([
      { total: 3, loading: 2 },
      { total: 3, loading: 1 },
    ]);
  });

  it('gives up on pictures still coming once the shared wait has passed', async () => {
    const [root] = stage('loading', 'shown');
    let ended: PictureCount | undefined;
    void waitForPictures(root).then((count) => (ended = count));
    await vi.advanceTimersByTimeAsync(limits.exportPictureWaitMs - 1);
    expect(ended).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(ended).toEqual({ total: 2, loading: 1 });
  });
});
