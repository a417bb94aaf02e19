// How big a drawn picture is: the picture keeps its own size unless the box is
// smaller (pictures are shrunk to fit, never enlarged, as the card's stylesheet
// lays them out), and its bitmap has `scale` pixels per CSS pixel within the
// shared caps. The desktop host's drawer keeps the same rule.
import limits from '../../../../config/pictures.json';
import type { PictureBox } from './types';

/** Size of a picture that states none, as the engines lay one out. */
export const DEFAULT_PICTURE_SIZE: PictureBox = { width: 300, height: 150 };

/** The CSS size a picture of `own` size takes in `box`. */
export function shownSize(own: PictureBox, box: PictureBox): PictureBox {
  const shrink = Math.min(1, box.width / own.width, box.height / own.height);
  return { width: own.width * shrink, height: own.height * shrink };
}

/** The bitmap's pixel size for a shown size at `scale`, at least 1 and within the caps. */
export function bitmapSize(shown: PictureBox, scale: number): PictureBox {
  let width = Math.max(1, Math.round(shown.width * scale));
  let height = Math.max(1, Math.round(shown.height * scale));
  const over = Math.max(width / limits.drawMaxSide, height / limits.drawMaxSide, Math.sqrt((width * height) / limits.drawMaxPixels));
  if (over > 1) {
    width = Math.max(1, Math.min(limits.drawMaxSide, Math.floor(width / over)));
    height = Math.max(1, Math.min(limits.drawMaxSide, Math.floor(height / over)));
  }
  return { width, height };
}
