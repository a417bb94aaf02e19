// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { releaseShownUrl, shownUrl } from '../pictures/shownUrls';
import { prepareExportPictures } from './images';
import { capturePictures } from './pictureWait';

describe('prepareExportPictures', () => {
  let created = 0;

  beforeEach(() => {
    setLanguage('en');
    created = 0;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => `blob:page/${(created += 1)}${(blob as Blob).type === 'text/html' ? '-broken' : ''}`);
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    // Decoding fails for anything whose source says so; jsdom has no decoder.
    HTMLImageElement.prototype.decode = function decode(this: HTMLImageElement) {
      return `${this.getAttribute('src')} ${this.getAttribute('srcset')}`.includes('broken') ? Promise.reject(new Error('cannot decode')) : Promise.resolve();
    };
  });

  afterEach(() => vi.restoreAllMocks());

  /** A card whose picture holders show the given markup. */
  function card(...pictures: string[]): HTMLElement {
    const root = document.createElement('div');
    root.innerHTML = pictures.map((picture) => `<div class="image-node-body">${picture}</div>`).join('');
    return root;
  }

  const shown = (root: HTMLElement) =>
    [...root.querySelectorAll('.image-node-body > *')].map((element) =>
      element instanceof HTMLImageElement ? (element.getAttribute('src') ?? element.getAttribute('srcset')) : `${element.className}: ${element.textContent}`,
    );

  const unavailable = 'image-placeholder: Image unavailable for export';

  it('shows each card\'s own pixels under addresses of the copy, after the card let its addresses go', async () => {
    const drawn = new Blob(['drawn'], { type: 'image/png' });
    const direct = new Blob(['direct'], { type: 'image/png' });
    const original = card(`<img data-picture="shown" srcset="${shownUrl(drawn)} 2x">`, `<img data-picture="shown" src="${shownUrl(direct)}">`, '<img data-picture="shown" src="data:image/png;base64,AAAA">');
    const pictures = capturePictures(original);
    expect(pictures.map((picture) => picture.blob)).toEqual([drawn, direct, undefined]);
    for (const image of original.querySelectorAll('img')) if (image.src.startsWith('blob:') || image.srcset) releaseShownUrl(addressOfCard(image));
    const copy = original.cloneNode(true) as HTMLElement;
    const urls: string[] = [];
    await prepareExportPictures(copy, pictures, urls);
    expect(urls).toEqual(['blob:page/3', 'blob:page/4']);
    expect(shown(copy)).toEqual(['blob:page/3 2x', 'blob:page/4', 'data:image/png;base64,AAAA']);
  });

  it.each<[string, string, string]>([
    ['a picture still loading', '<div class="image-placeholder" data-picture="loading">Loading image…</div>', unavailable],
    ['a failed picture', '<div class="image-placeholder" data-picture="failed">Unable to display image</div>', unavailable],
    ['a picture shown live', '<div class="image-placeholder" data-picture="live"><iframe></iframe></div>', unavailable],
    ['a picture that does not decode', '<img data-picture="shown" src="blob:page/broken">', unavailable],
    ['a card with no picture', '<div class="image-placeholder" data-picture="empty">Add an image in the properties panel</div>', 'image-placeholder: Add an image in the properties panel'],
  ])('exports %s as it may', async (_name, markup, expected) => {
    const copy = card(markup, '<img data-picture="shown" src="data:image/png;base64,AAAA">');
    await prepareExportPictures(copy, [{}, {}], []);
    expect(shown(copy)).toEqual([expected, 'data:image/png;base64,AAAA']);
  });

  it('shows a picture that came after the capture in place of its placeholder, and one that never came as unavailable', async () => {
    const drawn = new Blob(['drawn'], { type: 'image/png' });
    const image = document.createElement('img');
    image.className = 'image-picture';
    image.setAttribute('data-picture', 'shown');
    image.setAttribute('srcset', 'blob:card/let-go 2x');
    const loading = '<div class="image-placeholder" data-picture="loading">Loading image…</div>';
    const copy = card(loading, loading);
    const urls: string[] = [];
    await prepareExportPictures(copy, [{ blob: drawn, image }, { coming: { card: document.createElement('div'), index: 1 } }], urls);
    expect(shown(copy)).toEqual(['blob:page/1 2x', unavailable]);
    expect(urls).toEqual(['blob:page/1']);
    // The capture's copy of the image stays as it was, for another export.
    expect(image.getAttribute('srcset')).toBe('blob:card/let-go 2x');
  });

  it('leaves images that are no card picture alone', async () => {
    const copy = card('<img src="blob:page/broken">');
    await prepareExportPictures(copy, [], []);
    expect(shown(copy)).toEqual(['blob:page/broken']);
  });
});

function addressOfCard(image: HTMLImageElement): string {
  return image.getAttribute('src') ?? image.getAttribute('srcset')!.split(' ')[0];
}
