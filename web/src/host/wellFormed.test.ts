import { describe, expect, it } from 'vitest';
import { wellFormedJson } from './wellFormed';

describe('wellFormedJson', () => {
  it.each([
    ['a lone high surrogate', 'a\ud83db', 'a\ufffdb'],
    ['a lone low surrogate', '\ude00', '\ufffd'],
    ['a pair, kept', '\ud83d\ude00', '\ud83d\ude00'],
    ['plain text', 'title', 'title'],
  ])('mends %s', (_name, text, expected) => {
    expect(wellFormedJson(text)).toBe(expected);
  });

  it('mends texts and keys at any depth and leaves everything else', () => {
    const reply = { ok: true, results: [{ name: 'x\ud83d', n: 1, nested: { ['k\udc00']: [null, 'ok'] } }] };
    expect(wellFormedJson(reply)).toEqual({
      ok: true,
      results: [{ name: 'x\ufffd', n: 1, nested: { ['k\ufffd']: [null, 'ok'] } }],
    });
    expect(JSON.stringify(wellFormedJson(reply))).not.toMatch(/\\ud[89a-f]/i);
  });

  it('returns the value itself when nothing needs mending', () => {
    const reply = { ok: true, results: [{ name: 'x', list: [1, 'two'] }] };
    expect(wellFormedJson(reply)).toBe(reply);
  });
});
