// Pictures in the off-screen copy: each card's picture as the card showed it
// (a drawn PNG or a bitmap the engine decodes itself), under an address of the
// copy's own; a picture still coming, failed, or shown only live in a frame is
// replaced by a note rather than failing the whole export.
import { translate } from '../../i18n';
import { PICTURE_STATE, PICTURE_STATE_ATTRIBUTE } from '../cards/pictureState';
import { shownBlob } from '../pictures/shownUrls';

/** How long the rasteriser waits for an image or a stylesheet it loads again. */
export const IMAGE_FETCH_TIMEOUT_MS = 6000;
export const EXPORT_PICTURE_UNAVAILABLE = '导出时无法读取此图片';

const SHOWN_PICTURE = `img[${PICTURE_STATE_ATTRIBUTE}="${PICTURE_STATE.shown}"]`;

/** The address an image shows: its source, or its one `srcset` candidate. */
function addressOf(image: HTMLImageElement): string {
  return image.getAttribute('src') ?? image.getAttribute('srcset')?.trim().split(/\s+/)[0] ?? '';
}

/** The Blobs of a card's shown pictures, in document order, while the card still shows them. */
export function shownPictureBlobs(card: HTMLElement): Array<Blob | undefined> {
  return [...card.querySelectorAll<HTMLImageElement>(SHOWN_PICTURE)].map((image) => shownBlob(addressOf(image)));
}

function placeholder(element: Element): void {
  const note = element.ownerDocument.createElement('span');
  note.className = 'image-placeholder';
  note.textContent = translate(EXPORT_PICTURE_UNAVAILABLE);
  element.replaceWith(note);
}

async function prepareImage(image: HTMLImageElement, blob: Blob | undefined, objectUrls: string[]): Promise<void> {
  try {
    if (blob) {
      const url = URL.createObjectURL(blob);
      objectUrls.push(url);
      const srcset = image.getAttribute('srcset');
      if (srcset !== null) image.srcset = srcset.replace(/^\s*\S+/, url);
      else image.src = url;
    }
    await image.decode();
  } catch {
    placeholder(image);
  }
}

/**
 * Prepares every picture of a card's copy, given the Blobs its card showed
 * (see shownPictureBlobs). Object URLs it creates are pushed onto `objectUrls`
 * for the caller to release.
 */
export async function prepareExportPictures(copy: HTMLElement, blobs: ReadonlyArray<Blob | undefined>, objectUrls: string[]): Promise<void> {
  const pictures = [...copy.querySelectorAll<HTMLElement>(`[${PICTURE_STATE_ATTRIBUTE}]`)];
  let shown = 0;
  await Promise.all(
    pictures.map((picture) => {
      const state = picture.getAttribute(PICTURE_STATE_ATTRIBUTE);
      if (state === PICTURE_STATE.empty) return undefined;
      if (state !== PICTURE_STATE.shown || !(picture instanceof HTMLImageElement)) return placeholder(picture);
      return prepareImage(picture, blobs[shown++], objectUrls);
    }),
  );
}
