import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { parseProjectText } from './read';
import { INVALID_JSON_MESSAGE } from './readMessages';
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
