import { describe, expect, it } from 'vitest';
import { codesSkipped, leadingSpace } from '../model/jsonTexts.testing';
import { INVALID_NODE_JSON_MESSAGE, parseLibraryFileText } from './identity';

describe('parseLibraryFileText', () => {
  it('skips any mix of the leading space the host skips too, and nothing else', () => {
    expect(parseLibraryFileText(leadingSpace.map((code) => String.fromCharCode(code)).join('') + '{"id":"a"}')).toEqual({ id: 'a' });
    expect(codesSkipped(parseLibraryFileText)).toEqual(leadingSpace);
    expect(() => parseLibraryFileText('\u0085{}')).toThrow(INVALID_NODE_JSON_MESSAGE);
  });
});
