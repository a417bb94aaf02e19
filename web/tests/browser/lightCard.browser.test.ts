// A card painted by the light layer must look like the same card drawn by the
// page. Both are shown at one device pixel per flow unit (painted at zoom 0.4
// on a screen of 2.5 device pixels per CSS pixel, drawn whole at zoom 1 on one
// of 1), so the same pixel of the card is compared: its heading, its body,
// where one meets the other, and its border.
import { afterEach, describe, expect, it } from 'vitest';
import { browserSession } from './harness';
import { closeCanvases, nodeBox, openCanvas, paintedCards, pixelsAt, TEST_PAGES, type ScreenBox } from './canvasHarness';

const session = browserSession(TEST_PAGES);

afterEach(closeCanvases);

const CARD_WIDTH = 224;
/** One pixel in from the end of the title, clear of the collapse button. */
const ACROSS = 157;
/** Channel difference allowed for rounding the mixed colours. */
const TOLERANCE = 2;

type Spot = [name: string, x: number, y: number];

/** Pixels of a card, in flow units from its top-left corner, by what lies there. */
function spotsOf(id: string, height: number): Spot[] {
  const spots: Spot[] = [
    ['top border', ACROSS, 0],
    ['left border', 0, 23],
    ['bottom border', ACROSS, height - 1],
    ['heading', ACROSS, 4],
  ];
  if (id.startsWith('closed-')) spots.push(['heading above the border', ACROSS, height - 2]);
  else spots.push(['last row of the heading', ACROSS, 45], ['first row of the body', ACROSS, 46], ['body', ACROSS, height - 4]);
  if (id.startsWith('selected-')) spots.push(['inner row of the wider border', ACROSS, 1], ['inner column of the wider border', 1, 23]);
  return spots;
}

/** Window points of the spots of a card whose window box is `box`, on a page of `ratio` device pixels per CSS pixel. */
function pointsOf(box: ScreenBox, ratio: number, spots: Spot[]): { x: number; y: number }[] {
  // One device pixel per flow unit, the card's corner on a whole device pixel.
  expect(box.width * ratio).toBeCloseTo(CARD_WIDTH, 6);
  const left = Math.round(box.x * ratio);
  const top = Math.round(box.y * ratio);
  return spots.map(([, x, y]) => ({ x: (left + x) / ratio, y: (top + y) / ratio }));
}

describe('a light card', () => {
  it('is painted in the colours, heading height and border with which the page draws the whole card', async () => {
    const light = await openCanvas(session.browser, session.site.url, 'fixture=looks&zoom=0.4', 2.5);
    const whole = await openCanvas(session.browser, session.site.url, 'fixture=looks&zoom=1');
    const cards = await paintedCards(light.page);
    expect(cards.map((card) => card.id).sort()).toEqual(
      ['ports', 'plain', 'closed', 'selected'].flatMap((kind) => [0, 1, 2, 3].map((column) => `${kind}-${column}`)).sort(),
    );
    expect(cards.filter((card) => card.selected).map((card) => card.id).sort()).toEqual(['selected-0', 'selected-1', 'selected-2', 'selected-3']);

    const spots = cards.flatMap((card) => spotsOf(card.id, card.height).map((spot) => ({ card, spot })));
    const lightPoints: { x: number; y: number }[] = [];
    const wholePoints: { x: number; y: number }[] = [];
    for (const card of cards) {
      const own = spotsOf(card.id, card.height);
      lightPoints.push(...pointsOf(card.screen, 2.5, own));
      wholePoints.push(...pointsOf(await nodeBox(whole.page, card.id), 1, own));
    }
    const painted = await pixelsAt(light.page, lightPoints);
    const drawn = await pixelsAt(whole.page, wholePoints);
    const differences = spots.flatMap(({ card, spot: [name] }, index) =>
      painted[index].some((value, channel) => Math.abs(value - drawn[index][channel]) > TOLERANCE)
        ? [`${card.id} ${name}: painted ${painted[index].join(',')}, drawn ${drawn[index].join(',')}`]
        : [],
    );
    expect(differences).toEqual([]);
    expect([...light.errors, ...whole.errors]).toEqual([]);
  });
});
