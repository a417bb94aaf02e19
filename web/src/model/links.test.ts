import { describe, expect, it } from 'vitest';
import { IMAGE_PATH_MESSAGE, classifyLink, imageMimeType, imageReferenceSchema, splitLinks } from './links';
import { growthRatio } from './growth.testing';

describe('imageMimeType', () => {
  it.each([
    ['PHOTO.JPG', undefined, 'image/jpeg'],
    ['picture.gif', 'image/png', 'image/png'],
    ['picture.gif', 'text/plain', 'image/gif'],
    ['archive.tar.svg', undefined, 'image/svg+xml'],
    ['png', undefined, 'image/png'],
    ['notes.txt', undefined, undefined],
  ])('%s given %s answers %s', (name, given, expected) => {
    expect(imageMimeType(name, given)).toBe(expected);
  });
});

describe('classifyLink', () => {
  it.each([
    ['  C:\\images\\a.png ', { kind: 'file', value: 'C:\\images\\a.png' }],
    ['\\\\server\\share\\a.png', { kind: 'file', value: '\\\\server\\share\\a.png' }],
    ['/home/me/a.png', { kind: 'file', value: '/home/me/a.png' }],
    ['images/a.png', { kind: 'file', value: 'images/a.png' }],
    ['HTTPS://Example.COM', { kind: 'web', value: 'https://example.com/' }],
    ['mailto:me@example.com', { kind: 'web', value: 'mailto:me@example.com' }],
    ['file:///tmp/a%20b.png', { kind: 'file', value: 'file:///tmp/a%20b.png' }],
  ])('classifies %j', (text, expected) => {
    expect(classifyLink(text)).toEqual(expected);
  });

  it.each([
    ['', 'empty text'],
    ['   ', 'blank text'],
    ['a\tb.png', 'a control character'],
    ['a\u007fb', 'a delete character'],
    ['https://user:secret@example.com/', 'credentials'],
    ['file:///tmp/a.png?x=1', 'a file URL with a query'],
    ['file:///tmp/a.png?', 'a file URL with an empty query'],
    ['file:///tmp/a.png#top', 'a file URL with a fragment'],
    ['ftp://example.com/a.png', 'another scheme'],
    ['javascript:alert(1)', 'a script URL'],
    ['http://exa mple.com', 'a URL that does not parse'],
  ])('refuses %j (%s)', (text) => {
    expect(classifyLink(text)).toBeUndefined();
  });
});

describe('splitLinks', () => {
  it('leaves trailing punctuation of a bare link as plain text', () => {
    expect(splitLinks('See https://example.com/a.')).toEqual([
      { text: 'See ' },
      { text: 'https://example.com/a', link: { kind: 'web', value: 'https://example.com/a' } },
      { text: '.' },
    ]);
  });

  it('allows spaces inside an angle-bracketed address', () => {
    expect(splitLinks('[doc](<file:///tmp/a b.txt>)')).toEqual([
      { text: 'doc', link: { kind: 'file', value: 'file:///tmp/a%20b.txt' } },
    ]);
  });

  it('keeps a refused labelled link as plain text as a whole', () => {
    expect(splitLinks('x [a](ftp://host/f) y')).toEqual([{ text: 'x [a](ftp://host/f) y' }]);
  });

  it('ends a bare link at a full-width comma', () => {
    expect(splitLinks('见http://a.cn/x，然后')).toEqual([
      { text: '见' },
      { text: 'http://a.cn/x', link: { kind: 'web', value: 'http://a.cn/x' } },
      { text: '，然后' },
    ]);
  });

  it('does not turn a bare scheme without an address into a link', () => {
    expect(splitLinks('try http://. or mailto:)')).toEqual([{ text: 'try http://. or mailto:)' }]);
  });

  it('splits several links and relative paths in labels', () => {
    expect(splitLinks('[A](docs/a.md) and mailto:x@y.z')).toEqual([
      { text: 'A', link: { kind: 'file', value: 'docs/a.md' } },
      { text: ' and ' },
      { text: 'mailto:x@y.z', link: { kind: 'web', value: 'mailto:x@y.z' } },
    ]);
  });

  it('gives nothing for empty text', () => {
    expect(splitLinks('')).toEqual([]);
  });
});

describe('imageReferenceSchema', () => {
  const embedded = { mode: 'embedded', name: 'a.png', mimeType: 'image/png', data: 'iVBO' };

  it('stores a link path trimmed', () => {
    expect(imageReferenceSchema.parse({ mode: 'link', path: '  /tmp/a.png ' })).toEqual({
      mode: 'link',
      path: '/tmp/a.png',
    });
  });

  it('accepts an embedded image with padding and an optional path', () => {
    expect(imageReferenceSchema.safeParse({ ...embedded, data: 'iVB=' }).success).toBe(true);
    expect(imageReferenceSchema.safeParse({ ...embedded, data: 'iV==', path: 'https://x.org/a.png' }).success).toBe(
      true,
    );
  });

  it.each([
    ['a mailto path', { mode: 'link', path: 'mailto:me@example.com' }],
    ['an empty path', { mode: 'link', path: '  ' }],
    ['data of 5 characters', { ...embedded, data: 'iVBOR' }],
    ['three padding characters', { ...embedded, data: 'i===' }],
    ['a type outside the table', { ...embedded, mimeType: 'image/tiff' }],
    ['an extra member', { ...embedded, size: 3 }],
    ['an extra member on a link', { mode: 'link', path: 'a.png', name: 'a' }],
    ['an unknown mode', { mode: 'inline', path: 'a.png' }],
  ])('refuses %s', (_name, value) => {
    expect(imageReferenceSchema.safeParse(value).success).toBe(false);
  });

  it('reports the image path message', () => {
    const result = imageReferenceSchema.safeParse({ mode: 'link', path: 'ftp://x/a.png' });
    expect(result.error?.issues[0]?.message).toBe(IMAGE_PATH_MESSAGE);
  });
});

describe('splitLinks against the plain pattern', () => {
  // The scanner must find exactly what this expression finds, only without its
  // quadratic backtracking.
  const PATTERN =
    /\[([^\]\r\n]+)\]\((?:<([^>\r\n]+)>|([^)\r\n]+))\)|(?:(?:https?|file):\/\/|mailto:)[^\s<>"，。！？；、]+/gi;

  function reference(text: string) {
    const segments: { text: string; link?: unknown }[] = [];
    let plainStart = 0;
    for (const match of text.matchAll(PATTERN)) {
      const label = match[1];
      const candidate = label !== undefined ? (match[2] ?? match[3]) : match[0].replace(/[.,!;:)]+$/, '');
      if (label === undefined && !/^(?:(?:https?|file):\/\/|mailto:)./i.test(candidate)) continue;
      const link = classifyLink(candidate);
      if (!link) continue;
      if (match.index > plainStart) segments.push({ text: text.slice(plainStart, match.index) });
      segments.push({ text: label ?? candidate, link });
      plainStart = label !== undefined ? match.index + match[0].length : match.index + candidate.length;
    }
    if (plainStart < text.length) segments.push({ text: text.slice(plainStart) });
    return segments;
  }

  const pieces = ['[', ']', '(', ')', '<', '>', 'a', ' ', '\n', '.', ':', 'http://', 'HTTPS://', 'file://', 'mailto:',
    'x.org', '，', '"', 'ftp://', '/p', 'K', '\u212a'];

  it('agrees on random texts', () => {
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    for (let round = 0; round < 3000; round += 1) {
      const length = Math.floor(random() * 14);
      const text = Array.from({ length }, () => pieces[Math.floor(random() * pieces.length)]).join('');
      expect(splitLinks(text), JSON.stringify(text)).toEqual(reference(text));
    }
  });

  // Eight times the text costs about as much as the small text eight times over
  // when linear, eight times that when quadratic. Both sizes are long enough for
  // the engine to store them alike, so only the algorithm tells them apart.
  it.each([
    ['open brackets', (n: number) => '['.repeat(n)],
    ['labels without an end', (n: number) => '[a]('.repeat(n / 4)],
    ['angle addresses without an end', (n: number) => '[a](<'.repeat(n / 5)],
    ['a bare link full of punctuation', (n: number) => `http://${'.'.repeat(n)}a`],
  ])('stays linear on %s', (_name, text) => {
    expect(growthRatio(splitLinks, (n, variant) => `${text(n)}${variant}`, 150_000, 1_200_000)).toBeLessThan(3);
  });
});
