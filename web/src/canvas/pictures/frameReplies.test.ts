import { describe, expect, it } from 'vitest';
import { frameDocument } from './frameProgram';
import { BadReplyError, checkDecoded, checkDrawn, ownSize, PictureFailedError, pngByteLimit, type DecodedReply } from './frameReplies';

/** The first bytes of a PNG stating this size (a header is all the check reads). */
function pngHead(width: number, height: number, extra = 0): ArrayBuffer {
  const bytes = new Uint8Array(33 + extra);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes.buffer;
}

const decoded = (fields: Partial<DecodedReply>): DecodedReply => ({ kind: 'decoded', id: 1, width: 0, height: 0, sized: true, ratio: null, ...fields });

describe('the decoded reply', () => {
  it('is taken when it answers the request', () => {
    expect(checkDecoded({ kind: 'decoded', id: 7, width: 40, height: 30, sized: true, ratio: null }, 7)).toEqual(decoded({ id: 7, width: 40, height: 30 }));
  });

  it.each([
    ['not a record', 'decoded'],
    ['another request', { kind: 'decoded', id: 8, width: 1, height: 1, sized: true, ratio: null }],
    ['another kind', { kind: 'drawn', id: 7, width: 1, height: 1, sized: true, ratio: null }],
    ['an infinite width', { kind: 'decoded', id: 7, width: Infinity, height: 1, sized: true, ratio: null }],
    ['a negative height', { kind: 'decoded', id: 7, width: 1, height: -1, sized: true, ratio: null }],
    ['a size given as text', { kind: 'decoded', id: 7, width: '1', height: 1, sized: true, ratio: null }],
    ['a missing flag', { kind: 'decoded', id: 7, width: 1, height: 1, ratio: null }],
    ['a zero ratio', { kind: 'decoded', id: 7, width: 1, height: 1, sized: false, ratio: 0 }],
    ['a NaN ratio', { kind: 'decoded', id: 7, width: 1, height: 1, sized: false, ratio: NaN }],
    ['an unknown failure', { kind: 'failed', id: 7, stage: 'elsewhere' }],
    ['a tainted drawing where a decoded picture was asked', { kind: 'tainted', id: 7 }],
  ])('is refused with %s', (_, reply) => {
    expect(() => checkDecoded(reply, 7)).toThrow(BadReplyError);
  });

  it('tells an honest failure apart from a bad reply', () => {
    expect(() => checkDecoded({ kind: 'failed', id: 7, stage: 'decode' }, 7)).toThrow(PictureFailedError);
    expect(() => checkDecoded({ kind: 'failed', id: 8, stage: 'decode' }, 7)).toThrow(BadReplyError);
  });
});

describe('a picture’s own size', () => {
  const box = { width: 300, height: 200 };
  it.each([
    ['its stated size', decoded({ width: 40, height: 30 }), { width: 40, height: 30 }],
    ['the box at a wide ratio', decoded({ width: 300, height: 150, sized: false, ratio: 3 }), { width: 300, height: 100 }],
    ['the box at a tall ratio', decoded({ width: 300, height: 150, sized: false, ratio: 0.5 }), { width: 100, height: 200 }],
    ['the stand-in without a ratio', decoded({ width: 123, height: 45, sized: false }), { width: 300, height: 150 }],
  ])('is %s', (_, reply, own) => {
    expect(ownSize(reply, box)).toEqual(own);
  });

  it('fails for a picture with no area', () => {
    expect(() => ownSize(decoded({ width: 0, height: 30 }), box)).toThrow(PictureFailedError);
  });
});

describe('the drawn reply', () => {
  const asked = { width: 80, height: 60 };

  it('becomes a PNG Blob when it is a PNG of at most the size asked', async () => {
    const drawn = checkDrawn({ kind: 'drawn', id: 3, png: pngHead(80, 50) }, 3, asked);
    if (drawn.kind !== 'png') throw new Error(`a PNG reply taken for ${drawn.kind}`);
    expect(drawn.png.type).toBe('image/png');
    expect(drawn.png.size).toBe(33);
  });

  it('says so when the frame drew the picture on a canvas it may not read back', () => {
    expect(checkDrawn({ kind: 'tainted', id: 3 }, 3, asked)).toEqual({ kind: 'tainted' });
  });

  it.each([
    ['wider than asked', { kind: 'drawn', id: 3, png: pngHead(81, 60) }],
    ['taller than asked', { kind: 'drawn', id: 3, png: pngHead(80, 4_000_000) }],
    ['of no width', { kind: 'drawn', id: 3, png: pngHead(0, 60) }],
    ['more bytes than such a PNG takes', { kind: 'drawn', id: 3, png: pngHead(80, 60, pngByteLimit(asked)) }],
    ['not a PNG', { kind: 'drawn', id: 3, png: new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg"/>              ').buffer }],
    ['bytes as a view, not a buffer', { kind: 'drawn', id: 3, png: new Uint8Array(pngHead(80, 60)) }],
    ['too short for a header', { kind: 'drawn', id: 3, png: pngHead(80, 60).slice(0, 20) }],
    ['for another request', { kind: 'drawn', id: 4, png: pngHead(80, 60) }],
    ['with no id', { kind: 'drawn', png: pngHead(80, 60) }],
    ['tainted, for another request', { kind: 'tainted', id: 4 }],
    ['tainted, with no id', { kind: 'tainted' }],
  ])('is refused when %s', (_, reply) => {
    expect(() => checkDrawn(reply, 3, asked)).toThrow(BadReplyError);
  });
});

describe('the frame document', () => {
  it('holds the program as a script that parses and cannot end its element early', () => {
    const html = frameDocument();
    const script = /<script>([\s\S]*)<\/script>/.exec(html)?.[1] ?? '';
    expect(script).toMatch(/^\(function/);
    expect(script.toLowerCase()).not.toContain('</script');
    expect(() => new Function(script)).not.toThrow();
  });
});
