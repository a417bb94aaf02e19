import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { browserSession } from '../browser/harness';
import { closeHelp, LANGUAGES, openFileMenu, openHelp, openSample, searchSample, settle, WINDOW_SIZES } from '../browser/sampleViews';

// The sample project at every window size the editor is tried at, in both
// languages, with the file menu, the help and the search bar open; and the
// small picture the README shows: the default window, drawn at two thirds.
const REPOSITORY = resolve(import.meta.dirname, '../../..');
const OUT = process.env.KELVARIS_SCREENSHOTS ?? resolve(REPOSITORY, 'build/screenshots');
const README_PICTURE = resolve(REPOSITORY, 'docs/editor.png');
const README_SCALE = 2 / 3;

const session = browserSession();

async function shoot(page: Page, name: string): Promise<void> {
  await settle(page);
  await page.screenshot({ path: resolve(OUT, `${name}.png`) });
}

it('pictures the sample project at every window size', async () => {
  mkdirSync(OUT, { recursive: true });
  for (const size of WINDOW_SIZES) {
    for (const texts of LANGUAGES) {
      const { page } = await openSample(session.browser, session.site.url, size, texts.language);
      const name = `${texts.language}-${size.width}x${size.height}`;
      await shoot(page, name);
      await openFileMenu(page, texts);
      await shoot(page, `${name}-file-menu`);
      await openHelp(page, texts);
      await shoot(page, `${name}-help`);
      await closeHelp(page);
      await searchSample(page, texts);
      await shoot(page, `${name}-search`);
      await page.context().close();
    }
  }
});

it('pictures the sample project for the README', async () => {
  mkdirSync(resolve(README_PICTURE, '..'), { recursive: true });
  const { page } = await openSample(session.browser, session.site.url, WINDOW_SIZES[0], 'en', README_SCALE);
  await page.screenshot({ path: README_PICTURE });
  await page.context().close();
});
