import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage, translate } from '../../i18n';
import { shortcutHelpRows } from './shortcutHelpRows';

const HAN = /[\u3000-\u9fff\uff00-\uffef]/;

describe('shortcutHelpRows', () => {
  afterEach(() => setLanguage('zh-CN'));

  it('has 24 rows, each fully English when the interface is English', () => {
    setLanguage('en');
    expect(shortcutHelpRows).toHaveLength(24);
    const untranslated = shortcutHelpRows.flat().filter((text) => HAN.test(translate(text)));
    expect(untranslated).toEqual([]);
  });

  it('keeps the order of the help table', () => {
    setLanguage('en');
    expect(shortcutHelpRows.map(([keys]) => translate(keys)).slice(0, 2)).toEqual([
      'Left-drag on empty canvas',
      'Ctrl / Shift + click',
    ]);
    expect(translate(shortcutHelpRows[23]![1])).toBe('Cancel connecting or cutting, close a panel, or leave full screen');
  });
});
