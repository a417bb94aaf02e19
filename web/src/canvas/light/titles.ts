// The title line of a light card as the stylesheet lays it out: one line at
// the start of the heading (with the card look's room before and after it),
// bold, cut with an ellipsis where it does not fit, centred in the heading's height.
import { CARD_LOOK } from '../cards/cardLook';

export const TITLE_LEFT = CARD_LOOK.titleStart;
const TITLE_RIGHT = CARD_LOOK.titleEnd;
const HEADING = CARD_LOOK.headingHeight;
const ELLIPSIS = '…';

/** The card's font, read from the page where the cards are drawn. */
export interface TitleFont {
  family: string;
  /** CSS pixels. */
  size: number;
}

export interface TitleLine {
  /** What is drawn: the title, or its start and an ellipsis. */
  text: string;
  /** The width of the title's box, in the card's pixels. */
  width: number;
  /** Top of the line box and its height, from the card's top. */
  top: number;
  height: number;
  /** The text's baseline, from the card's top. */
  baseline: number;
}

export function titleFontString(font: TitleFont): string {
  return `${CARD_LOOK.titleWeight} ${font.size}px ${font.family}`;
}

let measurer: CanvasRenderingContext2D | null | undefined;
// Setting a context's font parses it again, which cost more than the measure itself.
let measuredFont: string | undefined;
const lines = new Map<string, TitleLine>();

function context(): CanvasRenderingContext2D | null {
  measurer ??= typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d');
  return measurer;
}

/** Graphemes, so an ellipsis never splits a character. */
function graphemes(text: string): string[] {
  if (typeof Intl !== 'undefined' && 'Segmenter' in Intl) {
    return [...new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text)].map((part) => part.segment);
  }
  return [...text];
}

/** The laid-out title of a card `cardWidth` wide; measured once per font, title and width. */
export function titleLine(title: string, cardWidth: number, font: TitleFont): TitleLine {
  const key = `${font.size}|${font.family}|${cardWidth}|${title}`;
  const cached = lines.get(key);
  if (cached) return cached;
  const room = Math.max(0, cardWidth - TITLE_LEFT - TITLE_RIGHT);
  const measure = context();
  let line: TitleLine;
  if (!measure) {
    line = { text: title, width: room, top: 0, height: HEADING, baseline: HEADING / 2 };
  } else {
    const wanted = titleFontString(font);
    if (measuredFont !== wanted) {
      measure.font = wanted;
      measuredFont = wanted;
    }
    const metrics = measure.measureText(title);
    const ascent = metrics.fontBoundingBoxAscent;
    const descent = metrics.fontBoundingBoxDescent;
    let text = title;
    let width = metrics.width;
    if (width > room) {
      const parts = graphemes(title);
      // The longest start that fits beside the ellipsis.
      let low = 0;
      let high = parts.length;
      while (low < high) {
        const middle = Math.ceil((low + high) / 2);
        if (measure.measureText(parts.slice(0, middle).join('') + ELLIPSIS).width <= room) low = middle;
        else high = middle - 1;
      }
      text = parts.slice(0, low).join('') + ELLIPSIS;
      // A cut title fills the room it has.
      width = room;
    }
    const height = ascent + descent;
    const top = (HEADING - height) / 2;
    line = { text, width, top, height, baseline: top + ascent };
  }
  if (lines.size > 20_000) lines.clear();
  lines.set(key, line);
  return line;
}
