// The pictures of a snapshot's cards. A card still drawing its picture when
// the canvas is captured keeps drawing it on the live canvas; the picture is
// taken from there once it comes, and an export waits for the ones still
// coming, each drawn, failed, or past the shared wait, whether or not its card
// was in view.
import limits from '../../../../config/pictures.json';
import { PICTURE_STATE, PICTURE_STATE_ATTRIBUTE } from '../cards/pictureState';
import { shownBlob } from '../pictures/shownUrls';

/** How often the live cards are looked at again while pictures are still coming. */
export const PICTURE_POLL_MS = 100;

/** A card's pictures, in document order: every picture holder but those of cards with none chosen. */
export const CARD_PICTURE = `[${PICTURE_STATE_ATTRIBUTE}]:not([${PICTURE_STATE_ATTRIBUTE}="${PICTURE_STATE.empty}"])`;

/** One picture of a captured card. */
export interface CapturedPicture {
  /** The Blob shown, when the page holds one behind its address (the card may let it go before the export draws). */
  blob?: Blob;
  /** For a picture that came after the capture: a copy of the card's image (the snapshot holds its placeholder). */
  image?: HTMLImageElement;
  /** Still coming: the live card and the picture's place among its pictures. */
  coming?: { card: HTMLElement; index: number };
}

export interface PictureCount {
  /** Pictures the cards hold (shown, failed or still coming). */
  total: number;
  /** Pictures still coming. */
  loading: number;
}

/** The address an image shows: its source, or its one `srcset` candidate. */
export function addressOf(image: HTMLImageElement): string {
  return image.getAttribute('src') ?? image.getAttribute('srcset')?.trim().split(/\s+/)[0] ?? '';
}

const picturesOf = (card: ParentNode) => [...card.querySelectorAll<HTMLElement>(CARD_PICTURE)];

/** The pictures a drawn card shows now, in document order, with what must be kept of each. */
export function capturePictures(card: HTMLElement): CapturedPicture[] {
  return picturesOf(card).map((picture, index) => {
    const state = picture.getAttribute(PICTURE_STATE_ATTRIBUTE);
    if (state === PICTURE_STATE.loading) return { coming: { card, index } };
    if (state === PICTURE_STATE.shown && picture instanceof HTMLImageElement) return { blob: shownBlob(addressOf(picture)) };
    return {};
  });
}

/** Takes a picture still coming from its live card once the card shows it, or drops it once it cannot come. */
function lookAgain(picture: CapturedPicture): void {
  if (!picture.coming) return;
  const { card, index } = picture.coming;
  const now = card.isConnected ? picturesOf(card)[index] : undefined;
  const state = now?.getAttribute(PICTURE_STATE_ATTRIBUTE);
  if (state === PICTURE_STATE.loading) return;
  picture.coming = undefined;
  if (state !== PICTURE_STATE.shown || !(now instanceof HTMLImageElement)) return;
  picture.image = now.cloneNode(false) as HTMLImageElement;
  picture.blob = shownBlob(addressOf(now));
}

export function countPictures(pictures: readonly CapturedPicture[]): PictureCount {
  return { total: pictures.length, loading: pictures.filter((picture) => picture.coming).length };
}

export interface PictureWaitOptions {
  /** Hears each new count while some are still coming. */
  onProgress?(count: PictureCount): void;
  /** How long to wait at most; the shared export wait unless told. Infinity waits as long as `signal` allows. */
  waitMs?: number;
  /** Ends the wait early. */
  signal?: AbortSignal;
}

/**
 * Takes each picture as it comes and resolves with the last count once none
 * is still coming, or once the wait has passed or was called off; the ones
 * still coming then stay coming, for a later wait.
 */
export function waitForPictures(pictures: readonly CapturedPicture[], options: PictureWaitOptions = {}): Promise<PictureCount> {
  const { onProgress, waitMs = limits.exportPictureWaitMs, signal } = options;
  return new Promise((resolve) => {
    let last: PictureCount | undefined;
    let poll: ReturnType<typeof setTimeout> | undefined;
    let deadline: ReturnType<typeof setTimeout> | undefined;
    const look = () => {
      for (const picture of pictures) lookAgain(picture);
      return countPictures(pictures);
    };
    const end = () => {
      clearTimeout(poll);
      clearTimeout(deadline);
      signal?.removeEventListener('abort', end);
      resolve(look());
    };
    const next = () => {
      const count = look();
      if (count.loading === 0 || signal?.aborted) return end();
      if (!last || last.loading !== count.loading) onProgress?.(count);
      last = count;
      poll = setTimeout(next, PICTURE_POLL_MS);
    };
    if (Number.isFinite(waitMs)) deadline = setTimeout(end, waitMs);
    signal?.addEventListener('abort', end);
    next();
  });
}
