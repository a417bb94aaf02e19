import { describe, expect, it } from 'vitest';
import { dictionaryEntries } from '../i18n/dictionary';
import * as errors from './errors';
import { CloudError, isCloudErrorBody } from './errors';

describe('CloudError', () => {
  it('takes code, message and status in that order, the status only when given', () => {
    const error = new CloudError('HTTP_ERROR', 'text', 500);
    expect(error).toBeInstanceOf(Error);
    expect([error.code, error.message, error.status, error.name]).toEqual(['HTTP_ERROR', 'text', 500, 'CloudError']);
    expect('status' in new CloudError('INVALID_RESPONSE', 'x')).toBe(false);
  });

  it('has an English text for every message of its own', () => {
    const english = new Map(dictionaryEntries);
    const messages = Object.entries(errors).filter(([name]) => name.endsWith('_MESSAGE'));
    expect(messages.length).toBeGreaterThan(0);
    for (const [name, message] of messages) expect(english.has(message as string), name).toBe(true);
  });

  it.each([
    [{ code: 'X', message: 'm', extra: 1 }, true],
    [{ code: 1, message: 'm' }, false],
    [{ code: 'X' }, false],
    [['X', 'm'], false],
    [null, false],
  ])('reads %j as an error body: %s', (value, expected) => {
    expect(isCloudErrorBody(value)).toBe(expected);
  });
});
