import { describe, expect, it } from 'vitest';
import { liveDocument } from './liveDocument';

const srcOf = (html: string) => /<img [^>]*src="([^"]*)"/.exec(html)?.[1];

describe('a live picture’s document', () => {
  it('keeps an address inside its attribute, whatever it holds', () => {
    const url = 'https://example.test/"><script>alert(1)</script><img src=\'x';
    const html = liveDocument({ url });
    expect(html).not.toContain('<script');
    expect(srcOf(html)).toBe(url.replace(/[&<>"']/g, (letter) => `&#${letter.charCodeAt(0)};`));
  });
});
