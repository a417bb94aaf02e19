import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { parseProjectText, readJsonText } from './read';
import { INVALID_JSON_MESSAGE } from './readMessages';
import { codesSkipped, jsonTexts, leadingSpace, textOf } from './jsonTexts.testing';
import { serializeProject } from './write';

// Shared with the host's tests: what the editor writes, the desktop host saves
// and opens again; what one side refuses as JSON, the other refuses too.
interface Fixture {
  accepted: { case: string; text: string }[];
  refused: { case: string; text: string }[];
}
const fixture = JSON.parse(
  readFileSync(new URL('../../../tests/fixtures/project_texts.json', import.meta.url), 'utf8'),
) as Fixture;

describe('project texts shared with the host', () => {
  it.each(fixture.accepted)('$case: read and written back byte for byte', ({ text }) => {
    expect(serializeProject(parseProjectText(text), true)).toBe(text);
  });

  it.each(fixture.refused)('$case: refused as JSON', ({ text }) => {
    expect(() => parseProjectText(text)).toThrow(INVALID_JSON_MESSAGE);
  });
});

describe('JSON texts shared with the host, whose column is `host`', () => {
  it.each(jsonTexts.texts)('$case: read $browser', (row) => {
    const read = () => readJsonText(textOf(row));
    if (!row.browser) {
      expect(read).toThrow(INVALID_JSON_MESSAGE);
      return;
    }
    const value = read();
    if ('value' in row) expect(value).toEqual(row.value);
  });

  it('skips exactly the leading space of the table, which is what trimStart removes', () => {
    const trimmed: number[] = [];
    for (let code = 0; code <= 0x10ffff; code += 1) {
      if ((String.fromCodePoint(code) + '1').trimStart() === '1') trimmed.push(code);
    }
    expect(trimmed).toEqual(leadingSpace);
    expect(readJsonText(leadingSpace.map((code) => String.fromCharCode(code)).join('') + '{}')).toEqual({});
    expect(codesSkipped(readJsonText)).toEqual(leadingSpace);
  });
});
