// Steps through the editor's cloud views, shared by the browser tests, the
// screenshots and the user list benchmark. Buttons are found by their class
// or role so the steps work in both languages.
import type { Page } from 'playwright-core';
import { ADMIN } from '../../../tests/cloud-service/server.mjs';

/** Signs in from the header's account button (signed out it opens the sign-in form). */
export async function signIn(page: Page, username = ADMIN.username, password = ADMIN.password): Promise<void> {
  await page.locator('.cloud-account-button').click();
  const dialog = page.locator('.cloud-dialog[open]');
  await dialog.locator('input[autocomplete="username"]').fill(username);
  await dialog.locator('input[type="password"]').fill(password);
  await dialog.locator('button[type="submit"]').click();
  await page.locator('.cloud-account-button.signed-in').waitFor();
}

export async function openAccountMenu(page: Page): Promise<void> {
  await page.locator('.cloud-account-button.signed-in').click();
  await page.locator('.popup-menu[role="menu"]').waitFor();
}

/** Chooses the n-th item of the account menu: 0 manage, 1 cloud projects, 2 sign out. */
export async function accountMenuItem(page: Page, index: 0 | 1 | 2): Promise<void> {
  await openAccountMenu(page);
  await page.locator('.popup-menu[role="menu"] [role="menuitem"]').nth(index).click();
}

/** Opens the management page and waits for its account list (administrators) or history. */
export async function openManagement(page: Page, admin = true): Promise<void> {
  await accountMenuItem(page, 0);
  await page.locator('.management-page .management-header').waitFor();
  if (admin) await page.locator('.admin-user-row').first().waitFor();
  else await page.locator('.login-history').waitFor();
}
