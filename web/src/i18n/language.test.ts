// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type LanguageModule = typeof import('./language');

const STORAGE_KEY = 'kelvaris.language';

// The language is decided when the module loads, so every test gets a fresh copy.
async function load(stored?: string): Promise<LanguageModule> {
  if (stored !== undefined) localStorage.setItem(STORAGE_KEY, stored);
  vi.resetModules();
  return import('./language');
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('lang');
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('initial language', () => {
  it.each([
    ['nothing stored', undefined, 'en'],
    ['"zh-CN"', 'zh-CN', 'zh-CN'],
    ['"en"', 'en', 'en'],
    ['"zh-cn"', 'zh-cn', 'en'],
    ['"ZH-CN"', 'ZH-CN', 'en'],
    ['"zh"', 'zh', 'en'],
    ['" zh-CN"', ' zh-CN', 'en'],
  ])('with %s stored starts in %s', async (_label, stored, expected) => {
    const { currentLanguage } = await load(stored);
    expect(currentLanguage()).toBe(expected);
    expect(document.documentElement.lang).toBe(expected);
  });

  it('starts in English when storage cannot be read', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    const { currentLanguage } = await load();
    expect(currentLanguage()).toBe('en');
  });

  it('starts in Chinese outside a browser window', async () => {
    localStorage.setItem(STORAGE_KEY, 'en');
    vi.stubGlobal('window', undefined);
    const { currentLanguage } = await load();
    expect(currentLanguage()).toBe('zh-CN');
  });
});

describe('translate', () => {
  it.each([
    ['en', ['未命名项目'], 'Untitled project'],
    ['zh-CN', ['未命名项目'], '未命名项目'],
    ['en', ['{0} 个成员', 3], '3 members'],
    ['zh-CN', ['{0} 个成员', 3], '3 个成员'],
    ['en', ['{0} 个成员'], '{0} members'],
    ['zh-CN', ['{0} 个成员'], '{0} 个成员'],
    ['en', ['{0} 个成员', null], '{0} members'],
    ['en', ['{0} 个成员', undefined], '{0} members'],
    ['en', ['已处理 {0}/{1} 行', 2], 'Processed 2 of {1} rows'],
    ['en', ['已处理 {0}/{1} 行', 0, 5], 'Processed 0 of 5 rows'],
    ['en', ['not a key {1} {0} {1}', 'a', 'b'], 'not a key b a b'],
    ['zh-CN', ['没有这个词条'], '没有这个词条'],
    ['en', ['没有这个词条'], '没有这个词条'],
    // "个" has an empty English text: the count line reads "3 members".
    ['en', ['个'], ''],
  ] as const)('in %s: %j -> %j', async (language, [text, ...args], expected) => {
    const i18n = await load(language);
    expect(i18n.translate(text, ...args)).toBe(expected);
  });

  it.each(['constructor', 'toString', '__proto__', 'hasOwnProperty'])(
    'treats the inherited name %s as an ordinary text',
    async (name) => {
      const { translate, translateMessage } = await load('en');
      expect(translate(name)).toBe(name);
      expect(translateMessage(name)).toBe(name);
    },
  );

  it('keeps the placeholder for an argument that cannot become text', async () => {
    const { translate } = await load('en');
    expect(translate('{0} 个成员', Object.create(null))).toBe('{0} members');
  });
});

describe('translateMessage', () => {
  it.each([
    ['an exact key', '项目不存在。', 'Project not found.'],
    [
      'a prefix with an untranslated tail',
      '无法读取项目：权限不足 (os error 13)',
      'Unable to read project: 权限不足 (os error 13)',
    ],
    ['a prefix alone', '无法读取项目：', 'Unable to read project: '],
    ['the longer of two listed prefixes', '分组成员：数据 · 分组：x', 'Group member: 数据 · 分组：x'],
    ['the shorter prefix', '分组：数据', 'Group: 数据'],
    ['a blank-ended prefix', '未知节点类型 "note" · A', 'Unknown node type "note" · A'],
    ['an unknown text', '服务器内部错误', '服务器内部错误'],
    ['a prefix that occurs later only', 'x 无法读取项目：y', 'x 无法读取项目：y'],
    ['the empty text', '', ''],
  ])('in English translates %s', async (_label, message, expected) => {
    const { translateMessage } = await load('en');
    expect(translateMessage(message)).toBe(expected);
  });

  it('leaves every message unchanged in Chinese', async () => {
    const { translateMessage } = await load('zh-CN');
    expect(translateMessage('项目不存在。')).toBe('项目不存在。');
    expect(translateMessage('无法读取项目：x')).toBe('无法读取项目：x');
  });
});

describe('setLanguage', () => {
  it('switches, marks the document, remembers the choice and notifies in order', async () => {
    const i18n = await load();
    const calls: string[] = [];
    i18n.subscribeLanguage(() => calls.push(`a:${i18n.currentLanguage()}`));
    i18n.subscribeLanguage(() => calls.push(`b:${i18n.currentLanguage()}`));

    i18n.setLanguage('zh-CN');

    expect(i18n.currentLanguage()).toBe('zh-CN');
    expect(document.documentElement.lang).toBe('zh-CN');
    expect(localStorage.getItem(STORAGE_KEY)).toBe('zh-CN');
    expect(calls).toEqual(['a:zh-CN', 'b:zh-CN']);
    expect(i18n.translate('未命名项目')).toBe('未命名项目');
  });

  it('does nothing for the current language: no listener call, no write', async () => {
    const i18n = await load();
    const listener = vi.fn();
    i18n.subscribeLanguage(listener);
    const write = vi.spyOn(Storage.prototype, 'setItem');

    i18n.setLanguage('en');

    expect(listener).not.toHaveBeenCalled();
    expect(write).not.toHaveBeenCalled();
  });

  it('ignores a value that is not a language', async () => {
    const i18n = await load();
    const listener = vi.fn();
    i18n.subscribeLanguage(listener);
    i18n.setLanguage('zh' as never);
    expect(i18n.currentLanguage()).toBe('en');
    expect(listener).not.toHaveBeenCalled();
  });

  it('keeps the new language when storage cannot be written', async () => {
    const i18n = await load();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const listener = vi.fn();
    i18n.subscribeLanguage(listener);

    i18n.setLanguage('zh-CN');

    expect(i18n.currentLanguage()).toBe('zh-CN');
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('stops calling a listener once it is removed, also during a notification', async () => {
    const i18n = await load();
    const second = vi.fn();
    const removeSecond = i18n.subscribeLanguage(second);
    const removeFirst = i18n.subscribeLanguage(() => removeSecond());
    const third = vi.fn();
    i18n.subscribeLanguage(third);

    i18n.setLanguage('zh-CN');
    expect(second).toHaveBeenCalledTimes(1);
    expect(third).toHaveBeenCalledTimes(1);

    removeFirst();
    i18n.setLanguage('en');
    expect(second).toHaveBeenCalledTimes(1);
    expect(third).toHaveBeenCalledTimes(2);
  });

  it('calls a function subscribed twice twice, and each removal drops one', async () => {
    const i18n = await load();
    const listener = vi.fn();
    const removeOne = i18n.subscribeLanguage(listener);
    i18n.subscribeLanguage(listener);

    i18n.setLanguage('zh-CN');
    expect(listener).toHaveBeenCalledTimes(2);

    removeOne();
    i18n.setLanguage('en');
    expect(listener).toHaveBeenCalledTimes(3);
  });
});

describe('createDateTimeFormat', () => {
  const instant = Date.UTC(2024, 0, 2, 3, 4, 5);
  const options: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' };

  it('formats in the given zone for the current language', async () => {
    const { createDateTimeFormat, setLanguage } = await load();
    const english = createDateTimeFormat('Asia/Tokyo', options);
    expect(english.resolvedOptions().timeZone).toBe('Asia/Tokyo');
    expect(english.resolvedOptions().locale).toBe('en');
    expect(english.format(instant)).toBe('12:04');

    setLanguage('zh-CN');
    expect(createDateTimeFormat('Asia/Tokyo', options).resolvedOptions().locale).toBe('zh-CN');
  });

  it.each(['Mars/Olympus_Mons', ''])('falls back to UTC for the unknown zone %j', async (zone) => {
    const { createDateTimeFormat } = await load();
    const format = createDateTimeFormat(zone, options);
    expect(format.resolvedOptions().timeZone).toBe('UTC');
    expect(format.format(instant)).toBe('03:04');
  });

  it('lets errors other than an unknown zone through', async () => {
    const { createDateTimeFormat } = await load();
    const failing = {
      get hour(): never {
        throw new TypeError('broken options');
      },
    } as Intl.DateTimeFormatOptions;
    expect(() => createDateTimeFormat('UTC', failing)).toThrow(TypeError);
  });
});
