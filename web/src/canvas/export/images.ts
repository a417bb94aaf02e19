// Pictures in the off-screen copy: each card's picture as the card showed it
// (a drawn PNG or a bitmap the engine decodes itself), under an address of the
// copy's own; a picture that did not come in time, failed, or is shown only
// live in a frame is replaced by a note rather than failing the whole export.
import { translate } from '../../i18n';
import { PICTURE_STATE, PICTURE_STATE_ATTRIBUTE } from '../cards/pictureState';
import { CARD_PICTURE, type CapturedPicture } from './pictureWait';

/** How long the rasteriser waits for an image or a stylesheet it loads again. */
export const IMAGE_FETCH_TIMEOUT_MS = 6000;
export const EXPORT_PICTURE_UNAVAILABLE = '导出时无法读取此图片';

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
 * Prepares every picture of a card's copy, given what the capture kept of
 * each (see capturePictures): one that came after the capture takes the place
 * of its placeholder. Object URLs it creates are pushed onto `objectUrls` for
 * the caller to release.
 */
export async function prepareExportPictures(copy: HTMLElement, pictures: readonly CapturedPicture[], objectUrls: string[]): Promise<void> {
  await Promise.all(
    [...copy.querySelectorAll<HTMLElement>(CARD_PICTURE)].map((element, index) => {
      const picture = pictures[index];
      const state = element.getAttribute(PICTURE_STATE_ATTRIBUTE);
      if (state === PICTURE_STATE.shown && element instanceof HTMLImageElement) return prepareImage(element, picture?.blob, objectUrls);
      if (state === PICTURE_STATE.loading && picture?.image) {
        const image = picture.image.cloneNode(false) as HTMLImageElement;
        element.replaceWith(image);
        return prepareImage(image, picture.blob, objectUrls);
      }
      return placeholder(element);
    }),
  );
}
