import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, it } from 'vitest';
import { chromiumSwitches } from '../../../tests/cloud-service/chromium.mjs';
import { startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';
import { browserSession, fileCommand } from '../browser/harness';
import { accountMenuItem, openAccountMenu, openManagement, signIn } from '../browser/cloudViews';
import { LANGUAGES, openSample, settle, WINDOW_SIZES, type WindowSize } from '../browser/sampleViews';

// The cloud views of the editor against the test cloud service, at full and
// compact width in both languages: the account menu, the cloud chooser and the
// cloud dialog with the Save as form and the project list, the management page with its user list and sign-in history,
// and the batch import dialog with a refused line.
const REPOSITORY = resolve(import.meta.dirname, '../../..');
const OUT = process.env.KELVARIS_SCREENSHOTS ?? resolve(REPOSITORY, 'build/screenshots');
const SIZES: Record<string, WindowSize> = { full: WINDOW_SIZES[0], compact: WINDOW_SIZES[3] };
const DAY = 24 * 3600;

let service: CloudService;
beforeAll(async () => {
  service = await startCloudService({ timeZone: 'Asia/Shanghai' });
});
afterAll(() => service.close());

const session = browserSession(undefined, () => chromiumSwitches(service));

function seedAccounts(): void {
  const now = Math.floor(Date.now() / 1000);
  service.reset({ timeZone: 'Asia/Shanghai' });
  service.addUsers([
    { username: 'operator', password: 'operator-pass', role: 'admin', createdAt: now - 400 * DAY, expiresAt: null },
    { username: 'ann.lee', password: 'password-1', createdAt: now - 90 * DAY, maxProjects: 10, maxStorageBytes: 256 * 1048576 },
    { username: 'bo.chen', password: 'password-2', createdAt: now - 30 * DAY, expiresAt: now - 2 * DAY, maxProjects: 3, maxStorageBytes: 0 },
    { username: 'carla.mendes-rodriguez', password: 'password-3', createdAt: now - 12 * DAY, active: false },
    { username: 'dmitri', password: 'password-4', createdAt: now - 5 * DAY, loginLockedUntil: now + 900, maxStorageBytes: 64 * 1048576 },
    { username: '王小明', password: 'password-5', createdAt: now - DAY, expiresAt: now + 30 * DAY, maxProjects: 0 },
  ]);
}

async function shoot(page: Page, name: string): Promise<void> {
  await settle(page);
  await page.screenshot({ path: resolve(OUT, `${name}.png`) });
}

it('pictures the cloud views at full and compact width', async () => {
  mkdirSync(OUT, { recursive: true });
  for (const [width, size] of Object.entries(SIZES)) {
    for (const texts of LANGUAGES) {
      seedAccounts();
      const { page } = await openSample(session.browser, session.site.url, size, texts.language);
      const name = `cloud-${texts.language}-${width}`;
      await signIn(page);
      await openAccountMenu(page);
      await shoot(page, `${name}-account-menu`);
      await page.keyboard.press('Escape');

      await fileCommand(page, texts.language === 'en' ? 'Save as' : '另存为');
      await page.locator('.project-options').waitFor();
      await shoot(page, `${name}-chooser`);
      await page.locator('.project-options button').nth(1).click();
      await page.locator('.cloud-dialog[open] .cloud-form').waitFor();
      await shoot(page, `${name}-cloud-save-as`);
      await page.locator('.cloud-dialog[open] button[type="submit"]').click();
      await page.locator('.cloud-dialog').waitFor({ state: 'detached' });
      await accountMenuItem(page, 1);
      await page.locator('.cloud-dialog[open] .cloud-item').waitFor();
      await shoot(page, `${name}-cloud-projects`);
      await page.keyboard.press('Escape');

      await openManagement(page);
      await shoot(page, `${name}-management`);
      await page.locator('.admin-toolbar-actions .save-button').click();
      await page.locator('.admin-batch-form textarea').fill('username\tpassword\nnew.one\tpassword-new-1\t5\t128\nnew.two\tshort\nnew.three\tpassword-new-3');
      await shoot(page, `${name}-import`);
      await page.keyboard.press('Escape');
      await page.locator('.management-views button').nth(1).click();
      await page.locator('.login-history-table').waitFor();
      await shoot(page, `${name}-history`);
      await page.context().close();
    }
  }
});
