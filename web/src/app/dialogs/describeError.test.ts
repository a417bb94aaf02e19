import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../../i18n';
import { describeError, removedEdgesMessage } from './describeError';

describe('describeError', () => {
  beforeEach(() => setLanguage('en'));
  afterEach(() => setLanguage('zh-CN'));

  it.each([
    ['an error object', new Error('文件不是 Kelvaris 项目。'), 'This file is not a Kelvaris project.'],
    ['a host text', '不是可保存的 Kelvaris 项目。', 'This Kelvaris project cannot be saved.'],
    ['an unknown text', 'socket closed', 'socket closed'],
    ['a DOM exception', new DOMException('quota', 'QuotaExceededError'), 'quota'],
    ['a number', 404, '404'],
    ['an object without a prototype', Object.create(null), '[object Object]'],
  ])('describes %s', (_label, value, expected) => {
    expect(describeError(value)).toBe(expected);
  });

  it('keeps Chinese texts as they are in Chinese', () => {
    setLanguage('zh-CN');
    expect(describeError(new Error('文件不是 Kelvaris 项目。'))).toBe('文件不是 Kelvaris 项目。');
  });
});

describe('removedEdgesMessage', () => {
  afterEach(() => setLanguage('zh-CN'));

  it('names the count', () => {
    setLanguage('en');
    expect(removedEdgesMessage(3)).toBe('Kept the last connection for each input port and removed 3 extra connections.');
  });
});
