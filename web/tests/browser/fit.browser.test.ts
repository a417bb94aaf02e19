import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSession } from './harness';
import { layoutFaults, type ControlLayer } from './layoutFaults';
import { closeHelp, LANGUAGES, openFileMenu, openHelp, openSample, searchSample, WINDOW_SIZES } from './sampleViews';

// Controls whose fixed width cannot hold the sample's text at one size and
// language: they cut it with an ellipsis and show it whole as their tooltip.
const HOVER_ONLY: Record<string, string> = {
  // The project name's 16 px text beside the file menu, the 70 px language
  // switch and the account button's "Sign in".
  '390 en': '.project-field input',
  '480 en': '.project-field input',
};

// The frame and canvas controls that lie side by side on the first screen.
function frameControls(hoverOnly?: string): ControlLayer {
  return [
    {
      name: 'header',
      selector: '.brand, .brand b, .project-field input, .project-state, .file-actions .icon-button, .language-switch',
      oneLine: true,
      hoverOnly,
    },
    {
      name: 'tab',
      selector: '.graph-tab-item, .graph-tab, .graph-tab-title, .graph-tab-close, .new-canvas, .reopen-canvas-button, .reopen-canvas-title',
      oneLine: true,
    },
    { name: 'toolbar', selector: '.canvas-toolbar, .focus-tools, .canvas-top-tools .icon-button, .canvas-top-tools .tool-text', oneLine: true },
    { name: 'view', selector: '.view-controls, .view-controls > *, .wire-legend, .wire-legend-item, .canvas-minimap', oneLine: true },
    { name: 'status bar', selector: '.graph-status, .graph-status > *, .selection-status, .selection-status > *', oneLine: true },
  ];
}

// The frame card's heading, on its own: canvas cards lie under the panels.
const FRAME_CARD: ControlLayer = [{ name: 'frame card', selector: '.frame-heading, .frame-heading > *', oneLine: true }];

// A notification may cover the canvas's corner, never its zoom controls.
const NOTIFICATION: ControlLayer = [
  { name: 'notification', selector: '.toast, .toast-message' },
  { name: 'view', selector: '.view-controls' },
];

const FILE_MENU: ControlLayer = [
  { name: 'file menu', selector: '.popup-menu[role="menu"], .popup-menu [role="menuitem"], .popup-menu [role="menuitem"] > span', oneLine: true },
];

const HELP: ControlLayer = [
  { name: 'help', selector: '.shortcuts-dialog, .shortcuts-heading h2, .shortcuts-heading .icon-button, .shortcut-list dd, .shortcut-footer' },
  { name: 'help keys', selector: '.shortcut-list kbd', oneBox: true },
];

const SETTINGS: ControlLayer = [
  { name: 'settings', selector: '[aria-labelledby="settings-title"], #settings-title, .shortcuts-heading .icon-button, .telemetry-setting, .dialog-content > p' },
];

const SEARCH: ControlLayer = [
  {
    name: 'search',
    selector:
      '.search-bar-row, .search-field input, .search-scope, .search-count, .search-position, .search-buttons .icon-button, .search-suggestions, .search-result, .search-result-text, .search-node, .search-path-arrow, .search-result-canvas',
    oneLine: true,
  },
];

async function faults(page: Page, layers: readonly ControlLayer[]): Promise<string[]> {
  return page.evaluate(layoutFaults, layers);
}

const session = browserSession();

describe('the editor fits the window', () => {
  it.each(WINDOW_SIZES.flatMap((size) => LANGUAGES.map((texts) => ({ ...size, texts, language: texts.language }))))(
    'nothing is clipped, wrapped, overlapped or outside at $width x $height in $language',
    async ({ texts, ...size }) => {
      const { page, errors } = await openSample(session.browser, session.site.url, size, texts.language);
      const found: string[] = [];
      const check = async (when: string, layers: readonly ControlLayer[]) => {
        for (const fault of await faults(page, layers)) found.push(`${when}: ${fault}`);
      };
      const frame = frameControls(HOVER_ONLY[`${size.width} ${texts.language}`]);

      await check('first screen', [frame, FRAME_CARD]);

      // Copying the selected sample node shows a notification.
      await page.keyboard.press('Control+c');
      await page.locator('.toast').waitFor();
      await check('notification', [NOTIFICATION]);
      // Dismissed unless it went by itself already.
      await page.evaluate(() => document.querySelector<HTMLButtonElement>('.toast .icon-button')?.click());
      await page.locator('.toast').waitFor({ state: 'detached' });

      await openFileMenu(page, texts);
      await check('file menu', [FILE_MENU]);
      await openHelp(page, texts);
      await check('help', [HELP]);
      await closeHelp(page);
      await openFileMenu(page, texts);
      await page.getByRole('menuitem', { name: texts.settings }).click();
      await page.locator('[aria-labelledby="settings-title"][open]').waitFor();
      await check('settings', [SETTINGS]);
      await page.keyboard.press('Escape');
      await page.locator('[aria-labelledby="settings-title"]').waitFor({ state: 'detached' });

      await searchSample(page, texts);
      await check('search', [[...frame, ...SEARCH]]);

      await page.context().close();
      expect(errors).toEqual([]);
      expect(found).toEqual([]);
    },
  );
});

describe('dialog edges', () => {
  it('keeps a dialog open when its own edge is clicked and closes it from the backdrop', async () => {
    const texts = LANGUAGES[0];
    const { page, errors } = await openSample(session.browser, session.site.url, WINDOW_SIZES[0], texts.language);
    await openFileMenu(page, texts);
    await openHelp(page, texts);
    const dialog = page.locator('.shortcuts-dialog');
    const box = await dialog.boundingBox();
    if (!box) throw new Error('the help dialog is not drawn');
    await page.mouse.click(box.x + 4, box.y + 4);
    await page.mouse.click(box.x + box.width - 4, box.y + box.height - 4);
    await expect(dialog.isVisible()).resolves.toBe(true);
    await page.mouse.click(box.x - 20, box.y + 20);
    await dialog.waitFor({ state: 'detached' });
    await page.context().close();
    expect(errors).toEqual([]);
  });
});
