// The look of a card's box, heading and title, written once. The stylesheet
// reads it as custom properties of the page's root; the light layer paints
// light cards from the same values, so a painted card and a drawn one agree.
import { NODE_HEADER_HEIGHT } from '../../model/records';

/** A colour mixed from the node's accent: `color-mix(in srgb, accent share%, base)`. */
export interface AccentMix {
  /** The accent's share, in percent. */
  share: number;
  base: string;
}

export const CARD_LOOK = Object.freeze({
  /** Corner radius of a task card, px. */
  radius: 10,
  /** The heading's height: the one card sizes are measured by. */
  headingHeight: NODE_HEADER_HEIGHT,
  body: Object.freeze<AccentMix>({ share: 7, base: '#191f2b' }),
  heading: Object.freeze<AccentMix>({ share: 15, base: '#1c2330' }),
  border: Object.freeze<AccentMix>({ share: 42, base: '#2c3445' }),
  /** The border is drawn inside the box; a selected card's is wider and mint. */
  borderWidth: 1,
  selectedBorder: '#80e8cc',
  selectedBorderWidth: 2,
  /** Text on a card, its title included. */
  text: '#e6ebf4',
  titleWeight: 600,
  /** Room in the heading before and after the title, px. */
  titleStart: 10,
  titleEnd: 6,
});

const mix = (name: string, { share, base }: AccentMix): [string, string][] => [
  [`--card-${name}-share`, `${share}%`],
  [`--card-${name}-base`, base],
];

/** The custom properties the stylesheet reads the card look from. */
export function cardLookProperties(): [string, string][] {
  return [
    ['--node-header', `${CARD_LOOK.headingHeight}px`],
    ['--card-radius', `${CARD_LOOK.radius}px`],
    ...mix('body', CARD_LOOK.body),
    ...mix('heading', CARD_LOOK.heading),
    ...mix('border', CARD_LOOK.border),
    ['--card-border-width', `${CARD_LOOK.borderWidth}px`],
    ['--card-selected-border', CARD_LOOK.selectedBorder],
    ['--card-selected-border-width', `${CARD_LOOK.selectedBorderWidth}px`],
    ['--card-text', CARD_LOOK.text],
    ['--card-title-weight', String(CARD_LOOK.titleWeight)],
    ['--card-title-start', `${CARD_LOOK.titleStart}px`],
    ['--card-title-end', `${CARD_LOOK.titleEnd}px`],
  ];
}

const MARK = 'data-card-look';

/**
 * Gives the page's root the card look's properties, once per document. A
 * style element rather than the root's inline style, so a copy of the
 * document (the image export's) carries them too.
 */
export function installCardLook(doc: Document | undefined = globalThis.document): void {
  if (!doc?.head || doc.head.querySelector(`style[${MARK}]`)) return;
  const style = doc.createElement('style');
  style.setAttribute(MARK, '');
  style.textContent = `:root { ${cardLookProperties()
    .map(([name, value]) => `${name}: ${value};`)
    .join(' ')} }`;
  doc.head.prepend(style);
}
