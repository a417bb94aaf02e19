// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import limits from '../../../../config/pictures.json';
import { releaseShownUrl, shownUrl } from '../pictures/shownUrls';
import { capturePictures, waitForPictures, type CapturedPicture, type PictureCount } from './pictureWait';

/** A live card in the document, showing pictures in these states. */
function liveCard(...states: string[]): HTMLElement {
  const card = document.createElement('div');
  card.className = 'react-flow__node';
  card.innerHTML = states.map((state) => `<div class="image-node-body"><div class="image-placeholder" data-picture="${state}"></div></div>`).join('');
  document.body.append(card);
  return card;
}

/** What a card shows in its place once a picture comes: an image, or a failure. */
function settle(card: HTMLElement, index: number, markup: string): void {
  card.querySelectorAll('.image-node-body')[index].innerHTML = markup;
}

const held = (pictures: readonly CapturedPicture[]) => pictures.map(({ blob, image, coming }) => ({ blob, image: image?.outerHTML, coming: coming?.index }));

describe('capturePictures', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('keeps each picture a card shows, in order, as it is now', () => {
    const drawn = new Blob(['drawn'], { type: 'image/png' });
    const url = shownUrl(drawn);
    const card = liveCard('loading', 'shown', 'shown', 'failed', 'empty', 'live', 'loading');
    settle(card, 1, `<img data-picture="shown" srcset="${url} 2x">`);
    settle(card, 2, '<img data-picture="shown" src="data:image/png;base64,AAAA">');
    expect(held(capturePictures(card))).toEqual([
      { coming: 0 },
      { blob: drawn },
      // An address the page holds no Blob for: the copy decodes it as it is.
      {},
      {},
      // The card with no picture chosen holds no place.
      {},
      { coming: 5 },
    ]);
    releaseShownUrl(url);
  });
});

describe('waitForPictures', () => {
  let urls: string[];
  beforeEach(() => {
    vi.useFakeTimers();
    urls = [];
  });
  afterEach(() => {
    vi.useRealTimers();
    for (const url of urls) releaseShownUrl(url);
    document.body.innerHTML = '';
  });

  const shownImage = (blob: Blob) => {
    const url = shownUrl(blob);
    urls.push(url);
    return `<img class="image-picture" data-picture="shown" srcset="${url} 2x" alt="Plan">`;
  };

  it('ends at once when no picture is coming', async () => {
    const card = liveCard('failed', 'empty', 'live');
    await expect(waitForPictures(capturePictures(card))).resolves.toEqual({ total: 2, loading: 0 });
  });

  it('takes each picture from its live card as it comes, drops those that fail or whose card went, and reports progress meanwhile', async () => {
    const first = liveCard('loading', 'loading');
    const second = liveCard('loading');
    const pictures = [...capturePictures(first), ...capturePictures(second)];
    const progress: PictureCount[] = [];
    let ended: PictureCount | undefined;
    void waitForPictures(pictures, { onProgress: (count) => progress.push(count) }).then((count) => (ended = count));
    await vi.advanceTimersByTimeAsync(1000);
    const drawn = new Blob(['drawn'], { type: 'image/png' });
    settle(first, 0, shownImage(drawn));
    await vi.advanceTimersByTimeAsync(1000);
    settle(first, 1, '<div class="image-placeholder" data-picture="failed"></div>');
    await vi.advanceTimersByTimeAsync(1000);
    expect(ended).toBeUndefined();
    second.remove();
    await vi.advanceTimersByTimeAsync(200);
    expect(ended).toEqual({ total: 3, loading: 0 });
    expect(progress).toEqual([
      { total: 3, loading: 3 },
      { total: 3, loading: 2 },
      { total: 3, loading: 1 },
    ]);
    expect(held(pictures)).toEqual([
      { blob: drawn, image: `<img class="image-picture" data-picture="shown" srcset="${urls[0]} 2x" alt="Plan">` },
      {},
      {},
    ]);
  });

  it('gives up on pictures still coming once the shared wait has passed, and a later wait still takes them', async () => {
    const card = liveCard('loading', 'loading');
    const pictures = capturePictures(card);
    let ended: PictureCount | undefined;
    void waitForPictures(pictures).then((count) => (ended = count));
    await vi.advanceTimersByTimeAsync(limits.exportPictureWaitMs - 1);
    expect(ended).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(ended).toEqual({ total: 2, loading: 2 });

    const later = waitForPictures(pictures);
    const drawn = new Blob(['drawn'], { type: 'image/png' });
    settle(card, 0, shownImage(drawn));
    settle(card, 1, shownImage(drawn));
    await vi.advanceTimersByTimeAsync(100);
    await expect(later).resolves.toEqual({ total: 2, loading: 0 });
    expect(pictures.map((picture) => picture.blob)).toEqual([drawn, drawn]);
  });

  it('waits past the shared wait when told to, until called off', async () => {
    const pictures = capturePictures(liveCard('loading'));
    const gone = new AbortController();
    let ended: PictureCount | undefined;
    void waitForPictures(pictures, { waitMs: Infinity, signal: gone.signal }).then((count) => (ended = count));
    await vi.advanceTimersByTimeAsync(limits.exportPictureWaitMs * 10);
    expect(ended).toBeUndefined();
    gone.abort();
    await vi.advanceTimersByTimeAsync(0);
    expect(ended).toEqual({ total: 1, loading: 1 });
  });
});
