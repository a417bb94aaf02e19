// The bitmaps the page decodes itself, counted over the cards that show one at
// once: each card reserves what its bitmap decodes to while it shows it, and
// past the budget a bitmap is drawn, downscaled to its card, instead.
import limits from '../../../../config/pictures.json';

let reserved = 0;

/** Reserves the pixels and answers their release, or nothing past the budget. */
export function reserveDirect(pixels: number, budget: number = limits.directBitmapBudgetPixels): (() => void) | undefined {
  if (!(pixels >= 0) || reserved + pixels > budget) return undefined;
  reserved += pixels;
  let held = true;
  return () => {
    if (held) reserved -= pixels;
    held = false;
  };
}

/** Pixels reserved now. */
export const reservedDirect = () => reserved;
