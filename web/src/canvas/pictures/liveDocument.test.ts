import { describe, expect, it } from 'vitest';
import { liveAddress, liveDocument } from './liveDocument';

const srcOf = (html: string) => /<img [^>]*src="([^"]*)"/.exec(html)?.[1];

describe('a live picture’s document', () => {
  it.each([
    { name: 'an SVG’s bytes as a data: URL of its type', source: { bytes: new TextEncoder().encode('<svg/>'), type: 'image/svg+xml; charset=utf-8' }, address: `data:image/svg+xml;base64,${btoa('<svg/>')}` },
    { name: 'a type that could end the URL early as unknown bytes', source: { bytes: new Uint8Array([1, 2]), type: 'image/svg+xml,<script>' }, address: 'data:application/octet-stream;base64,AQI=' },
    { name: 'a web address as it is', source: { url: 'https://example.test/a.svg?x=1&y=2' }, address: 'https://example.test/a.svg?x=1&y=2' },
  ])('loads $name', ({ source, address }) => {
    expect(liveAddress(source)).toBe(address);
  });

  it('keeps bytes past one call’s argument bound whole', () => {
    const bytes = Uint8Array.from({ length: 200_000 }, (_, index) => (index * 7) % 256);
    const decoded = atob(liveAddress({ bytes, type: 'image/png' }).split(',')[1]);
    expect(Uint8Array.from(decoded, (letter) => letter.charCodeAt(0))).toEqual(bytes);
  });

  it('keeps an address inside its attribute, whatever it holds', () => {
    const url = 'https://example.test/"><script>alert(1)</script><img src=\'x';
    const html = liveDocument({ url });
    expect(html).not.toContain('<script');
    expect(srcOf(html)).toBe(url.replace(/[&<>"']/g, (letter) => `&#${letter.charCodeAt(0)};`));
  });
});
