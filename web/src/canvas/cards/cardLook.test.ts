// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { cardLookProperties, installCardLook } from './cardLook';

const stylesheet = readFileSync(resolve(__dirname, 'cards.css'), 'utf8');

describe('the card look as the stylesheet reads it', () => {
  const names = cardLookProperties().map(([name]) => name);
  const read = new Set([...stylesheet.matchAll(/var\((--(?:card|node-header)[\w-]*)/g)].map((match) => match[1]));

  it('reads only properties the look sets: a misspelt one would leave the card unpainted', () => {
    expect([...read].filter((name) => !names.includes(name))).toEqual([]);
  });

  it('reads every property the look sets, so a changed value reaches whole cards as well as painted ones', () => {
    expect(names.filter((name) => !read.has(name))).toEqual([]);
  });

  it('writes none of them itself, as a second source would', () => {
    expect(stylesheet).not.toMatch(/--(?:card|node-header)[\w-]*\s*:/);
  });
});

describe('installCardLook', () => {
  it('sets every property on the root once, however often it is called', () => {
    installCardLook();
    installCardLook();
    const styles = document.head.querySelectorAll('style[data-card-look]');
    expect(styles).toHaveLength(1);
    const root = (styles[0] as HTMLStyleElement).sheet!.cssRules[0] as CSSStyleRule;
    expect(root.selectorText).toBe(':root');
    expect(cardLookProperties().map(([name]) => [name, root.style.getPropertyValue(name).trim()])).toEqual(cardLookProperties());
  });
});
