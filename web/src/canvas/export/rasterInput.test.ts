// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stylesheetsLoaded } from './rasterInput';

function copyWith(links: number): { copy: Document; links: HTMLLinkElement[] } {
  const copy = document.implementation.createHTMLDocument('copy');
  const made = Array.from({ length: links }, (_, index) => {
    const link = copy.createElement('link');
    link.rel = 'stylesheet';
    link.href = `/sheet-${index}.css`;
    copy.head.append(link);
    return link;
  });
  return { copy, links: made };
}

describe('waiting for the stylesheets of the rasteriser’s copy', () => {
  afterEach(() => vi.useRealTimers());

  it('waits for every pending stylesheet, whether it loads or fails', async () => {
    const { copy, links } = copyWith(2);
    let settled = false;
    const waiting = stylesheetsLoaded(copy, 60_000).then(() => (settled = true));
    links[0].dispatchEvent(new Event('load'));
    await Promise.resolve();
    expect(settled).toBe(false);
    links[1].dispatchEvent(new Event('error'));
    await waiting;
    expect(settled).toBe(true);
  });

  it('gives up after its limit on a stylesheet that never answers', async () => {
    vi.useFakeTimers();
    const { copy } = copyWith(1);
    let settled = false;
    void stylesheetsLoaded(copy, 6_000).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(5_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toBe(true);
  });

  it('does not wait when there is no stylesheet to load', async () => {
    await expect(stylesheetsLoaded(copyWith(0).copy, 60_000)).resolves.toBeUndefined();
  });
});
