import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openManagement, signIn } from './cloudViews';
import { useEditorCloud } from './cloudService';

// The sign-in history filtered by a time range across the end of daylight
// saving in the server's zone (America/New_York), in a browser whose own zone
// is another one (Asia/Tokyo), so nothing may lean on the platform's zone.
const cloud = useEditorCloud('America/New_York');

const utc = (text: string) => Date.parse(`${text}Z`) / 1000;

// On 2026-11-01 New York's 01:00 to 02:00 happens twice: 05:00-06:00 UTC (EDT), then 06:00-07:00 UTC (EST).
const SIGN_INS = [
  { username: 'before', at: '2026-11-01T05:15:00' },
  { username: 'first-pass', at: '2026-11-01T05:45:00' },
  { username: 'second-pass', at: '2026-11-01T06:15:00' },
  { username: 'after', at: '2026-11-01T06:45:00' },
];

/** Signs each account in at its instant, the service's clock stopped there. */
async function seedHistory(): Promise<void> {
  cloud.service.reset({ timeZone: 'America/New_York' });
  cloud.service.addUsers(SIGN_INS.map(({ username }) => ({ username, password: `${username}-password` })));
  for (const { username, at } of SIGN_INS) {
    cloud.service.setClock(utc(at));
    await cloud.as(async () => undefined, username, `${username}-password`);
  }
  cloud.service.setClock(null);
}

const shownNames = (page: Page) => page.locator('.login-history-table tbody tr td:first-child').allTextContents();

async function filter(page: Page, from: string, to: string): Promise<void> {
  const form = page.getByRole('form', { name: 'Filter sign-in history' });
  await form.getByLabel('Start time').fill(from);
  await form.getByLabel('End time').fill(to);
  await form.getByRole('button', { name: 'Apply filters' }).click();
}

describe('sign-in history', () => {
  it('filters by wall times in the server zone, a repeated hour covering both passes, and refuses a time in the gap', async () => {
    await seedHistory();
    const { page, errors } = await cloud.openEditor({ timezoneId: 'Asia/Tokyo' });
    await signIn(page);
    await openManagement(page);
    await page.getByRole('button', { name: 'Sign-in history' }).click();
    await page.getByText('Server time (America/New_York)').waitFor();
    await page.locator('.login-history-table').waitFor();
    expect(await shownNames(page)).toEqual(['admin', 'after', 'second-pass', 'first-pass', 'before']);

    // 01:30 to 01:30 spans the whole repeated half hour: 05:30 to 06:30 UTC.
    await filter(page, '2026-11-01T01:30:00', '2026-11-01T01:30:00');
    await expect.poll(() => shownNames(page)).toEqual(['second-pass', 'first-pass']);
    const asked = new URL(`https://x${cloud.service.requests().at(-1)!.path}`).searchParams;
    expect([asked.get('from'), asked.get('to'), asked.get('before')]).toEqual([String(utc('2026-11-01T05:30:00')), String(utc('2026-11-01T06:30:00')), null]);
    // The sign-in times are shown in the server's zone, not the browser's.
    const times = await page.locator('.login-history-table time').allTextContents();
    expect(times).toEqual([expect.stringMatching(/1:15:00/), expect.stringMatching(/1:45:00/)]);

    // The same instants in UTC when that zone is chosen; the choice is remembered.
    await page.getByLabel('Display time zone').selectOption('UTC');
    await page.getByText('Displayed time (UTC)').waitFor();
    expect(await page.getByLabel('Start time').inputValue()).toBe('2026-11-01T05:30');
    expect(await page.getByLabel('End time').inputValue()).toBe('2026-11-01T06:30');
    expect(await page.evaluate(() => localStorage.getItem('kelvaris.loginHistory.timeZone'))).toBe('UTC');

    // Spring forward: 02:30 does not exist in New York.
    await page.getByLabel('Display time zone').selectOption('');
    await filter(page, '2026-03-08T02:30:00', '2026-03-08T04:00:00');
    await page.getByRole('alert').getByText('The chosen time does not exist in this time zone. Adjust the time range.').waitFor();
    await filter(page, '2026-11-01T02:00:00', '2026-11-01T01:00:00');
    await page.getByRole('alert').getByText('Start time must be at or before end time.').waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('moves back a page at a time with the cursor of the last page', async () => {
    await seedHistory();
    const { page, errors } = await cloud.openEditor();
    await signIn(page);
    await openManagement(page);
    await page.getByRole('button', { name: 'Sign-in history' }).click();
    await page.locator('.login-history-table').waitFor();
    await page.getByLabel('Entries per page').selectOption('50');
    await expect.poll(() => shownNames(page)).toHaveLength(5);
    // Fewer than a page: no next page.
    expect(await page.getByRole('button', { name: 'Next' }).isDisabled()).toBe(true);
    cloud.service.clearRequests();
    cloud.service.script({ path: '/api/login-history?pageSize=50', reply: { json: { entries: [{ id: 9, username: 'x', ip: '::1', occurredAt: 0, result: 'locked', reason: 'expired' }], nextBefore: 9, timeZone: 'UTC' } } });
    await page.getByRole('button', { name: 'Refresh sign-in history' }).click();
    await page.locator('.login-history-table').getByText('Account expired').waitFor();
    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByText('Page 2').waitFor();
    await page.locator('.login-history-table').waitFor();
    await page.getByRole('button', { name: 'Previous' }).click();
    await page.getByText('Page 1').waitFor();
    expect(cloud.service.requests().map((request) => request.path)).toEqual([
      '/api/login-history?pageSize=50',
      '/api/login-history?pageSize=50&before=9',
      '/api/login-history?pageSize=50',
    ]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
