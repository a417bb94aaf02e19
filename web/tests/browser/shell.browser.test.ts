import { describe, expect, it } from 'vitest';
import { browserSession, openPage } from './harness';

const session = browserSession();

describe('page shell in a browser', () => {
  it('starts in English without a host and never shows the browser context menu', async () => {
    const { page, errors } = await openPage(session.browser, session.site.url);
    await expect(page.title()).resolves.toBe('Kelvaris');
    await page.waitForSelector('.language-switch');
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
    expect(await page.evaluate(() => '__KELVARIS_HOST__' in window)).toBe(false);
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(prevented).toBe(true);
    await expect(page.getByLabel('Project name').inputValue()).resolves.toBe('Data processing example');
    await expect(page.textContent('.project-state')).resolves.toContain('Sample project');
    await page.locator('.react-flow__node', { hasText: 'Data Source' }).waitFor();
    expect(errors).toEqual([]);
  });

  it('switches to Chinese and remembers it across a reload', async () => {
    const { page, errors } = await openPage(session.browser, session.site.url);
    await page.selectOption('select.language-switch', 'zh-CN');
    await expect(page.textContent('.language-select span')).resolves.toBe('界面语言');
    expect(await page.evaluate(() => localStorage.getItem('kelvaris.language'))).toBe('zh-CN');
    await page.reload();
    await page.waitForSelector('.language-switch');
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('zh-CN');
    await expect(page.textContent('.language-select span')).resolves.toBe('界面语言');
    await expect(page.textContent('.graph-tab')).resolves.toBe('主画布');
    await page.selectOption('select.language-switch', 'en');
    await expect(page.textContent('.language-select span')).resolves.toBe('Language');
    await expect(page.textContent('.graph-tab')).resolves.toBe('Main canvas');
    expect(errors).toEqual([]);
  });
});
