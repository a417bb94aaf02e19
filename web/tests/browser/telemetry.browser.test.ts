import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { chromiumSwitches } from '../../../tests/cloud-service/chromium.mjs';
import { startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';
import { browserSession, DIST, openPage } from './harness';

// The editor page; its uploads go to the program's fixed telemetry URL, which
// the browser resolves to the test service.
let service: CloudService;
beforeAll(async () => {
  service = await startCloudService();
});
afterAll(() => service.close());
beforeEach(() => service.reset());

const session = browserSession(DIST, () => chromiumSwitches(service));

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

  it('uploads the essential events at once after an error while off', async () => {
    const { page } = await openPage(session.browser, session.site.url);
    await page.waitForSelector('.react-flow__node');
    await page.evaluate(() => setTimeout(() => Promise.reject(new Error('stray')), 0));
    await expect.poll(() => service.events().map((event) => event.name)).toEqual(['error', 'app.active']);
    const [error] = service.events();
    expect(error).toMatchObject({ source: 'web', attributes: { module: 'app', code: 'UNHANDLED_REJECTION', count: 1 } });
    await expect.poll(() => names(page)).toEqual([]);
  });

  it('while on, uploads the usage of the period when the page is hidden', async () => {
    const { page } = await openPage(session.browser, 'about:blank');
    await page.addInitScript(() => localStorage.setItem('kelvaris.telemetry.enabled', 'true'));
    await page.goto(session.site.url);
    await page.waitForSelector('.react-flow__node');
    await page.keyboard.press('Control+f');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(1100);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await expect.poll(() => new Set(service.events().map((event) => event.name))).toEqual(
      new Set(['app.start', 'app.active', 'performance', 'usage.summary', 'feature.summary']),
    );
    const feature = service.events().find((event) => event.name === 'feature.summary');
    expect(feature?.attributes).toEqual({ feature: 'search', count: 1 });
    expect(service.events().every((event) => event.source === 'web')).toBe(true);
  });
});
