import { describe, expect, it } from 'vitest';
import { project } from '../model/fixtures.testing';
import { addCustomColor, removeCustomColor } from './palette';

describe('custom colours', () => {
  const start = project({ customColors: ['#12ab56'] });

  it.each([
    ['a palette colour in upper case', '#6EDEC4'],
    ['a colour already held, in another case', '#12AB56'],
    ['a text that is no colour', 'red'],
    ['a short colour', '#abc'],
  ])('keeps the same project for %s', (_, color) => {
    expect(addCustomColor(start, color)).toBe(start);
  });

  it('stores a new colour in lower case once', () => {
    const added = addCustomColor(start, '#ABCDEF');
    expect(added.customColors).toEqual(['#12ab56', '#abcdef']);
    expect(addCustomColor(added, '#abcdef')).toBe(added);
  });

  it('removes a colour whatever its case, and nothing else', () => {
    expect(removeCustomColor(start, '#12AB56').customColors).toEqual([]);
    expect(removeCustomColor(start, '#654321')).toBe(start);
  });
});
