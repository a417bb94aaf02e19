import type { Browser, Page } from 'playwright-core';

/** A window the editor is tried at; `touch` makes it a touch screen. */
export interface WindowSize {
  width: number;
  height: number;
  touch: boolean;
}

// The default window, a small laptop, the compact layout with a mouse, a phone
// (touch) and the window's minimum.
export const WINDOW_SIZES: readonly WindowSize[] = [
  { width: 1440, height: 900, touch: false },
  { width: 1000, height: 700, touch: false },
  { width: 800, height: 700, touch: false },
  { width: 390, height: 844, touch: true },
  { width: 480, height: 440, touch: false },
];

/** The interface languages with the texts a user looks for and a query that finds three nodes. */
export const LANGUAGES = [
  { language: 'en', fileMenu: 'File menu', help: 'Help', settings: 'Settings', query: 'a' },
  { language: 'zh-CN', fileMenu: '文件菜单', help: '帮助', settings: '设置', query: '数' },
] as const;

export type LanguageTexts = (typeof LANGUAGES)[number];

/**
 * Opens the sample project in a fresh context of the given window and
 * language, once its canvas and fonts have settled; `errors` collects the
 * page's errors. `scale` draws the page at that many device pixels per CSS
 * pixel (for small pictures).
 */
export async function openSample(
  browser: Browser,
  url: string,
  size: WindowSize,
  language: string,
  scale = 1,
): Promise<{ page: Page; errors: string[] }> {
  const context = await browser.newContext({
    viewport: { width: size.width, height: size.height },
    deviceScaleFactor: scale,
    hasTouch: size.touch,
    isMobile: size.touch,
  });
  await context.addInitScript((value) => localStorage.setItem('kelvaris.language', value), language);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.locator('.react-flow__node-task').first().waitFor();
  await page.locator('.canvas-minimap').waitFor();
  await settle(page);
  return { page, errors };
}

/** Waits for the fonts and two frames, so what is measured or pictured is drawn. */
export async function settle(page: Page): Promise<void> {
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))));
}

export async function openFileMenu(page: Page, texts: LanguageTexts): Promise<void> {
  await page.getByRole('button', { name: texts.fileMenu }).click();
  await page.locator('.popup-menu[role="menu"]').waitFor();
}

/** From the open file menu. */
export async function openHelp(page: Page, texts: LanguageTexts): Promise<void> {
  await page.getByRole('menuitem', { name: texts.help }).click();
  await page.locator('.shortcuts-dialog[open]').waitFor();
}

export async function closeHelp(page: Page): Promise<void> {
  await page.keyboard.press('Escape');
  await page.locator('.shortcuts-dialog').waitFor({ state: 'detached' });
}

/** Opens the search bar from the toolbar and types a query with three matches. */
export async function searchSample(page: Page, texts: LanguageTexts): Promise<void> {
  await page.locator('.focus-tools .icon-button').first().click();
  await page.locator('.canvas-search input[type="search"]').fill(texts.query);
  await page.locator('.search-result').nth(2).waitFor();
}
