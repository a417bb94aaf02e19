// The PNG export waits for the pictures of the cards it takes: each drawn,
// failed, or past the shared wait, whether or not its card was in view.
import limits from '../../../../config/pictures.json';
import { PICTURE_STATE, PICTURE_STATE_ATTRIBUTE } from '../cards/pictureState';

/** How often the cards are looked at again while pictures are still coming. */
export const PICTURE_POLL_MS = 100;

export interface PictureCount {
  /** Pictures the cards hold (shown, failed or still coming). */
  total: number;
  /** Pictures still coming. */
  loading: number;
}

/** The pictures of the stage's cards, by what they show now. */
export function countPictures(stage: ParentNode): PictureCount {
  let total = 0;
  let loading = 0;
  for (const picture of stage.querySelectorAll(`.react-flow__node [${PICTURE_STATE_ATTRIBUTE}]`)) {
    const state = picture.getAttribute(PICTURE_STATE_ATTRIBUTE);
    if (state === PICTURE_STATE.empty) continue;
    total += 1;
    if (state === PICTURE_STATE.loading) loading += 1;
  }
  return { total, loading };
}

/**
 * Resolves with the last count once no picture of the stage's cards is still
 * coming, or once the wait has passed; `onProgress` hears each new count
 * while some are coming.
 */
export function waitForPictures(stage: ParentNode, onProgress?: (count: PictureCount) => void, waitMs: number = limits.exportPictureWaitMs): Promise<PictureCount> {
  return new Promise((resolve) => {
    let last: PictureCount | undefined;
    let poll: ReturnType<typeof setTimeout> | undefined;
    const end = (count: PictureCount) => {
      clearTimeout(poll);
      clearTimeout(deadline);
      resolve(count);
    };
    const deadline = setTimeout(() => end(countPictures(stage)), waitMs);
    const look = () => {
      const count = countPictures(stage);
      if (count.loading === 0) return end(count);
      if (!last || last.loading !== count.loading || last.total !== count.total) onProgress?.(count);
      last = count;
      poll = setTimeout(look, PICTURE_POLL_MS);
    };
    look();
  });
}
