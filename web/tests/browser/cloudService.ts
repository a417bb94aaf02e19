// The test cloud service for the browser tests of the editor's cloud views:
// started once per file and reset before each test, with Chromium sending the
// program's fixed service host to it, and the cloud client in this process for
// preparing and checking what the service holds.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { chromiumSwitches } from '../../../tests/cloud-service/chromium.mjs';
import { serviceFetch } from '../../../tests/cloud-service/fetch.mjs';
import { ADMIN, startCloudService, type CloudService } from '../../../tests/cloud-service/server.mjs';
import { cloudLogin, type CloudSession } from '../../src/cloud';
import { whenTaskNodeDrawn } from './canvasHarness';
import { browserSession, DIST, type BrowserSession } from './harness';

export { ADMIN };

export interface EditorCloud {
  readonly service: CloudService;
  readonly browser: BrowserSession;
  /** Runs cloud client calls in this process, signed in as the account (the administrator by default). */
  as<T>(work: (session: CloudSession) => Promise<T>, username?: string, password?: string): Promise<T>;
  /** The built editor page in a fresh context. */
  openEditor(options?: { timezoneId?: string; width?: number; height?: number }): Promise<{ page: Page; errors: string[] }>;
}

export function useEditorCloud(timeZone = 'UTC'): EditorCloud {
  let service: CloudService | undefined;
  beforeAll(async () => {
    service = await startCloudService({ timeZone });
  });
  afterAll(() => service?.close());
  beforeEach(() => service?.reset());
  const browser = browserSession(DIST, () => chromiumSwitches(service!));

  return {
    get service() {
      if (!service) throw new Error('the test service is not started yet');
      return service;
    },
    browser,
    async as(work, username = ADMIN.username, password = ADMIN.password) {
      const original = globalThis.fetch;
      globalThis.fetch = serviceFetch(service!);
      try {
        const { firstLogin: _, ...session } = await cloudLogin(username, password);
        return await work(session);
      } finally {
        globalThis.fetch = original;
      }
    },
    async openEditor({ timezoneId, width = 1440, height = 900 } = {}) {
      const context = await browser.browser.newContext({ viewport: { width, height }, timezoneId });
      const page = await context.newPage();
      const errors: string[] = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(browser.site.url);
      await whenTaskNodeDrawn(page);
      return { page, errors };
    },
  };
}
