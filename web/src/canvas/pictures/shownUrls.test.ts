import { afterEach, describe, expect, it, vi } from 'vitest';
import { isShown, releaseShownUrl, shownBlob, shownUrl } from './shownUrls';

describe('shownUrl', () => {
  afterEach(() => vi.restoreAllMocks());

  it('gives one URL per Blob to every holder, and revokes it when the last lets go', () => {
    let made = 0;
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:page/${(made += 1)}`);
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const [one, other] = [new Blob(['a']), new Blob(['b'])];
    const urls = [shownUrl(one), shownUrl(one), shownUrl(other)];
    expect(urls).toEqual(['blob:page/1', 'blob:page/1', 'blob:page/2']);
    releaseShownUrl(urls[0]);
    expect([revoke.mock.calls.length, shownBlob(urls[0]), isShown(one)]).toEqual([0, one, true]);
    releaseShownUrl(urls[1]);
    releaseShownUrl(urls[1]);
    expect([revoke.mock.calls, shownBlob(urls[0]), isShown(one), isShown(other)]).toEqual([[['blob:page/1']], undefined, false, true]);
    releaseShownUrl(urls[2]);
    expect(shownUrl(one)).toBe('blob:page/3');
  });
});
