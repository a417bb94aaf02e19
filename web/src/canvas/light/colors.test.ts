import { describe, expect, it } from 'vitest';
import { cardColors, mixColors } from './colors';

describe('mixing colours as color-mix(in srgb) does', () => {
  it.each([
    ['the first share of the first colour', '#ff0000', 25, '#0000ff', 'rgb(64, 0, 191)'],
    ['short hex', '#f00', 100, '#00f', 'rgb(255, 0, 0)'],
    // Premultiplied: a half-transparent colour weighs half as much, and the mix is opaque only where both are.
    ['a translucent first colour', '#ff000080', 50, '#0000ff', 'rgba(85, 0, 170, 0.751)'],
  ])('%s', (_case, first, share, second, mixed) => {
    expect(mixColors(first, share, second)).toBe(mixed);
  });

  it("gives a card its box, heading and border from its accent, as the stylesheet mixes them", () => {
    expect(cardColors('#7faaf5')).toEqual({
      body: mixColors('#7faaf5', 7, '#191f2b'),
      heading: mixColors('#7faaf5', 15, '#1c2330'),
      border: mixColors('#7faaf5', 42, '#2c3445'),
    });
    expect(cardColors('#7faaf5').body).toBe('rgb(32, 41, 57)');
  });
});
