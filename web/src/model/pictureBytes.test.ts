import { describe, expect, it } from 'vitest';
import { base64Bytes } from './dataUrls';
import { pictureRefused } from './pictureBytes';
import { xmlText } from './pictureText';
import { nestedUses } from './svgSamples.testing';

const utf8 = (text: string) => new TextEncoder().encode(text);
function utf16(text: string, bigEndian: boolean, mark = true): Uint8Array {
  const units = `${mark ? '\ufeff' : ''}${text}`;
  const bytes = new Uint8Array(units.length * 2);
  for (let index = 0; index < units.length; index += 1) {
    const code = units.charCodeAt(index);
    bytes[index * 2 + (bigEndian ? 1 : 0)] = code & 0xff;
    bytes[index * 2 + (bigEndian ? 0 : 1)] = code >> 8;
  }
  return bytes;
}

const BOMB = `<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "${'x'.repeat(1000)}"><!ENTITY b "${'&a;'.repeat(1000)}">]><svg xmlns="http://www.w3.org/2000/svg"><text>&b;&b;&b;&b;&b;</text></svg>`;
const ORDINARY = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><text>é &amp; ü</text></svg>';
const PNG_HEAD = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);

describe('xmlText', () => {
  it.each<[string, Uint8Array, string]>([
    ['UTF-8', utf8(ORDINARY), ORDINARY],
    ['UTF-8 with a byte order mark', Uint8Array.from([0xef, 0xbb, 0xbf, ...utf8(ORDINARY)]), ORDINARY],
    ['UTF-16 little-endian with a byte order mark', utf16(ORDINARY, false), ORDINARY],
    ['UTF-16 big-endian with a byte order mark', utf16(ORDINARY, true), ORDINARY],
    ['UTF-16 little-endian starting "<?" without a mark', utf16('<?xml version="1.0"?><svg/>', false, false), '<?xml version="1.0"?><svg/>'],
    ['UTF-16 big-endian starting "<?" without a mark', utf16('<?xml version="1.0"?><svg/>', true, false), '<?xml version="1.0"?><svg/>'],
    ['a declared single-byte encoding', Uint8Array.from([...utf8("<?xml version='1.0' encoding='ISO-8859-1'?><t>"), 0xe9, ...utf8('</t>')]), "<?xml version='1.0' encoding='ISO-8859-1'?><t>é</t>"],
    ['UTF-16 declared in single bytes, read as UTF-8', utf8('<?xml version="1.0" encoding="UTF-16"?><t>é</t>'), '<?xml version="1.0" encoding="UTF-16"?><t>é</t>'],
    ['an unknown encoding, read as UTF-8', utf8('<?xml version="1.0" encoding="no-such"?><t>é</t>'), '<?xml version="1.0" encoding="no-such"?><t>é</t>'],
  ])('decodes %s', (_name, bytes, text) => {
    expect(xmlText(bytes)).toBe(text);
  });
});

describe('pictureRefused', () => {
  it.each<[string, Uint8Array, string, boolean]>([
    ['an SVG whose entities expand too far', utf8(BOMB), 'image/svg+xml', true],
    ['the same SVG with parameters on its type', utf8(BOMB), 'image/svg+xml; charset=utf-8', true],
    ['the same SVG in UTF-16', utf16(BOMB, false), 'image/svg+xml', true],
    ['the same markup of no known type', utf8(`\n  ${BOMB}`), '', true],
    ['the same markup given as a bitmap type, which the engine never reads as markup', utf8(BOMB), 'image/png', false],
    ['an ordinary SVG', utf8(ORDINARY), 'image/svg+xml', false],
    ['an SVG drawing 10^5 squares through <use>', utf8(nestedUses(5, 10)), 'image/svg+xml', true],
    ['the same given as a bitmap type', utf8(nestedUses(5, 10)), 'image/webp', false],
    ['a bitmap of no known type', PNG_HEAD, '', false],
    ['an empty picture', new Uint8Array(), 'image/svg+xml', false],
  ])('%s: %s', (_name, bytes, type, refused) => {
    expect(pictureRefused(bytes, type)).toBe(refused);
  });
});

describe('base64Bytes', () => {
  it('decodes base64 text to its bytes', () => {
    expect([...base64Bytes('AP8QIA==')]).toEqual([0, 255, 16, 32]);
    expect(xmlText(base64Bytes(btoa(ORDINARY.replace(/[éü]/g, 'e'))))).toBe(ORDINARY.replace(/[éü]/g, 'e'));
  });
});
