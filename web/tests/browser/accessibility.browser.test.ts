// Every view of the editor checked with axe-core against WCAG 2.1 A and AA, in
// both languages and at the window sizes the other tests use. axe-core is
// injected from node_modules, so nothing is fetched.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openManagement, signIn } from './cloudViews';
import { expectNoViolations } from './axe';
import { useEditorCloud } from './cloudService';
import { closeHelp, LANGUAGES, openFileMenu, openSample, WINDOW_SIZES, type LanguageTexts } from './sampleViews';

// The file menu's items in a browser (no recent projects there).
const FILE_MENU = ['new', 'open', 'save', 'save-as', 'export-png', 'settings', 'help'] as const;

async function fileMenuItem(page: Page, texts: LanguageTexts, id: (typeof FILE_MENU)[number]): Promise<void> {
  await openFileMenu(page, texts);
  await page.locator('.popup-menu[role="menu"] [role="menuitem"]').nth(FILE_MENU.indexOf(id)).click();
}

async function closeDialog(page: Page): Promise<void> {
  await page.keyboard.press('Escape');
  await page.locator('dialog[open]').waitFor({ state: 'detached' });
}

/** Opens the library (a drawer in the compact layout) and searches it. */
async function searchLibrary(page: Page, texts: LanguageTexts, compact: boolean): Promise<void> {
  if (compact) await page.locator('.drawer-cluster .icon-button').first().click();
  await page.locator('.library-search input').fill(texts.query);
  await page.locator('.sidebar.library .template-item:not([hidden])').first().waitFor();
}

const cloud = useEditorCloud();

describe('accessibility of the editor views', () => {
  for (const texts of LANGUAGES) {
    for (const size of WINDOW_SIZES) {
      const compact = size.width <= 980 || size.touch;
      it(`has no WCAG 2.1 AA violation in ${texts.language} at ${size.width}x${size.height}${size.touch ? ' (touch)' : ''}`, async () => {
        const { page, errors } = await openSample(cloud.browser.browser, cloud.browser.site.url, size, texts.language);
        await expectNoViolations(page, 'the sample');

        // A node selected shows its properties (in a drawer when compact).
        await page.locator('.react-flow__node-task').first().dblclick();
        await page.locator('.sidebar.inspector').waitFor();
        await expectNoViolations(page, 'a selected node');
        await page.keyboard.press('Escape');

        await searchLibrary(page, texts, compact);
        await expectNoViolations(page, 'the library with a search');
        await page.keyboard.press('Escape');

        await openFileMenu(page, texts);
        await expectNoViolations(page, 'the file menu');
        await page.keyboard.press('Escape');

        await fileMenuItem(page, texts, 'help');
        await page.locator('.shortcuts-dialog[open]').waitFor();
        await expectNoViolations(page, 'the help');
        await closeHelp(page);

        await fileMenuItem(page, texts, 'settings');
        await page.locator('dialog[open]').waitFor();
        await expectNoViolations(page, 'the settings');
        await closeDialog(page);

        await fileMenuItem(page, texts, 'export-png');
        await page.locator('dialog[open]').waitFor();
        await expectNoViolations(page, 'the PNG export');
        await closeDialog(page);

        await page.locator('.cloud-account-button').click();
        await page.locator('.cloud-dialog[open]').waitFor();
        await expectNoViolations(page, 'the sign-in');
        await closeDialog(page);

        await signIn(page);
        await openManagement(page);
        await expectNoViolations(page, 'the management page');
        await page.locator('.management-views button').last().click();
        await page.locator('.login-history-table').waitFor();
        await expectNoViolations(page, 'the sign-in history');
        expect(errors).toEqual([]);
      });
    }
  }
});

