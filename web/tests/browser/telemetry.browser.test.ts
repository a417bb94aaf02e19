import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSession, openPage } from './harness';

const session = browserSession();

interface Queued {
  name: string;
  source: string;
  attributes: Record<string, unknown>;
}

/** The browser queue's events, oldest first. */
function queued(page: Page): Promise<Queued[]> {
  return page.evaluate(
    () =>
      new Promise<Queued[]>((resolve, reject) => {
        const request = indexedDB.open('kelvaris.telemetry.v1', 1);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const database = request.result;
          const all = database.transaction('events').objectStore('events').getAll();
          all.onsuccess = () => {
            database.close();
            const events = all.result as (Queued & { occurred_at: number })[];
            resolve(events.sort((a, b) => a.occurred_at - b.occurred_at));
          };
          all.onerror = () => reject(all.error);
        };
      }),
  );
}

const names = async (page: Page) => (await queued(page)).map((event) => event.name);

async function openSettings(page: Page) {
  await page.click('.file-menu-button');
  await page.getByRole('menuitem', { name: 'Settings' }).click();
  return page.getByRole('checkbox', { name: 'Send optional usage statistics (Telemetry)' });
}

describe('telemetry in a browser', () => {
  it('starts off, queues only essential events, and follows the settings switch', async () => {
    const { page, errors } = await openPage(session.browser, session.site.url);
    await page.waitForSelector('.react-flow__node');
    await expect.poll(() => names(page)).toEqual(['app.active']);
    const installation = await page.evaluate(() => localStorage.getItem('kelvaris.telemetry.installation'));
    expect(installation).toMatch(/^[0-9a-f-]{36}$/);
    expect((await queued(page))[0].source).toBe('web');

    const checkbox = await openSettings(page);
    expect(await checkbox.isChecked()).toBe(false);
    await checkbox.check();
    expect(await page.evaluate(() => localStorage.getItem('kelvaris.telemetry.enabled'))).toBe('true');
    await expect.poll(() => names(page)).toEqual(['app.active', 'app.start']);
    const start = (await queued(page))[1].attributes;
    expect(start).toMatchObject({ os: 'linux', runtime: 'chrome', language: 'en', count: 1 });

    await checkbox.uncheck();
    expect(await page.evaluate(() => localStorage.getItem('kelvaris.telemetry.enabled'))).toBe('false');
    await expect.poll(() => names(page)).toEqual(['app.active']);
    await page.keyboard.press('Escape');
    await expect(page.locator('dialog[aria-labelledby="settings-title"]').count()).resolves.toBe(0);

    // The setting and the installation outlive the page.
    await page.reload();
    await page.waitForSelector('.react-flow__node');
    expect(await page.evaluate(() => localStorage.getItem('kelvaris.telemetry.installation'))).toBe(installation);
    expect(await (await openSettings(page)).isChecked()).toBe(false);
    expect(errors).toEqual([]);
  });

  it('records an unhandled error even while off', async () => {
    const { page } = await openPage(session.browser, session.site.url);
    await page.waitForSelector('.react-flow__node');
    await page.evaluate(() => setTimeout(() => Promise.reject(new Error('stray')), 0));
    await expect
      .poll(async () => (await queued(page)).filter((event) => event.name === 'error').map((event) => event.attributes))
      .toEqual([{ module: 'app', code: 'UNHANDLED_REJECTION', count: 1 }]);
  });
});
