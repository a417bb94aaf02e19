import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { fetchUserDirectory, readIpAllowlist, type CloudUser } from '../../src/cloud';
import { openManagement, signIn } from './cloudViews';
import { useEditorCloud } from './cloudService';

// The user administration on the management page, against the test cloud service.
const cloud = useEditorCloud('Asia/Shanghai');

const account = async (username: string): Promise<CloudUser | undefined> =>
  (await cloud.as(fetchUserDirectory)).users.find((user) => user.username === username);

const row = (page: Page, username: string): Locator => page.locator('.admin-user-row', { has: page.locator(`b[title="${username}"]`) });

async function adminPage(): Promise<{ page: Page; errors: string[] }> {
  const opened = await cloud.openEditor();
  await signIn(opened.page);
  await openManagement(opened.page);
  return opened;
}

async function pageMessage(page: Page, text: string): Promise<void> {
  await page.locator('.management-body > [role="status"], .management-body > [role="alert"]', { hasText: text }).waitFor();
}

describe('user administration', () => {
  it('adds, edits, disables, allow-lists and deletes an account', async () => {
    const { page, errors } = await adminPage();
    await page.getByRole('button', { name: 'Add user', exact: true }).click();
    let dialog = page.locator('.admin-dialog[open]');
    await dialog.getByLabel('Username').fill('zoe');
    await dialog.getByLabel('Initial password').fill('zoe-password');
    await dialog.getByLabel('Cloud project limit').fill('4');
    await dialog.getByLabel('Cloud storage limit (MiB)').fill('1.5');
    await dialog.getByLabel('Account expiration').fill('2030-06-01T08:00:00');
    await dialog.getByRole('button', { name: 'Add user', exact: true }).click();
    await pageMessage(page, 'Added user “zoe”.');
    await row(page, 'zoe').waitFor();
    // The expiry was typed in the server's zone (Asia/Shanghai).
    expect(await account('zoe')).toMatchObject({ maxProjects: 4, maxStorageBytes: 1572864, expiresAt: Date.parse('2030-06-01T00:00:00Z') / 1000, role: 'user' });

    await page.getByRole('button', { name: 'Edit user zoe' }).click();
    dialog = page.locator('.admin-dialog[open]');
    // The browser leaves out zero seconds.
    expect(await dialog.getByLabel('Account expiration').inputValue()).toBe('2030-06-01T08:00');
    await dialog.getByLabel('Cloud project limit').fill('');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await pageMessage(page, 'User updated.');
    const edit = cloud.service.requests().filter((request) => request.method === 'PUT' && request.path.startsWith('/api/admin/users/')).at(-1);
    // The untouched expiry and the empty password are not sent.
    expect(JSON.parse(edit!.body)).toEqual({ username: 'zoe', maxProjects: null, maxStorageBytes: 1572864 });

    await page.getByRole('button', { name: 'Disable account zoe' }).click();
    await pageMessage(page, 'Disabled account “zoe”.');
    await row(page, 'zoe').getByText('Disabled', { exact: true }).waitFor();
    expect((await account('zoe'))?.active).toBe(false);

    await page.getByRole('button', { name: 'Set IP allowlist for account zoe' }).click();
    dialog = page.locator('.admin-dialog[open]');
    const addresses = dialog.getByLabel('Allowlisted IP addresses');
    await expect.poll(() => addresses.isEnabled()).toBe(true);
    await addresses.fill('10.0.0.1 10.0.0.2\n\n2001:db8::1');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await pageMessage(page, 'IP allowlist saved.');
    const zoe = await account('zoe');
    expect(await cloud.as((session) => readIpAllowlist(session, zoe!.id))).toEqual(['10.0.0.1', '10.0.0.2', '2001:db8::1']);

    // A refused address keeps the dialog open with the server's message.
    await page.getByRole('button', { name: 'Set IP allowlist for account zoe' }).click();
    dialog = page.locator('.admin-dialog[open]');
    await expect.poll(() => dialog.getByLabel('Allowlisted IP addresses').inputValue()).toBe('10.0.0.1\n10.0.0.2\n2001:db8::1');
    await dialog.getByLabel('Allowlisted IP addresses').fill('not-an-address');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await dialog.getByRole('alert').getByText('Enter a valid IPv4 or IPv6 address.').waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: 'Delete user zoe' }).click();
    dialog = page.locator('.admin-dialog[open]');
    await dialog.getByText('Delete user “zoe” and all their cloud projects?').waitFor();
    await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
    await pageMessage(page, 'Deleted user “zoe”.');
    await expect(row(page, 'zoe').count()).resolves.toBe(0);
    expect(await account('zoe')).toBeUndefined();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('acts on a selection and keeps the own account out of it', async () => {
    cloud.service.addUsers(['amy', 'bob', 'cat'].map((username) => ({ username, password: `${username}-password` })));
    const { page, errors } = await adminPage();
    // The own row can only be edited.
    const own = row(page, 'admin');
    await expect(own.locator('input[type="checkbox"]').count()).resolves.toBe(0);
    await expect(own.locator('button').count()).resolves.toBe(1);

    await page.getByLabel('Select account amy').check();
    await page.getByLabel('Select account cat').check();
    await page.getByText('2 accounts selected').waitFor();
    await page.getByRole('button', { name: 'Disable selected accounts (2)' }).first().click();
    await pageMessage(page, 'Disabled 2 accounts.');
    expect((await account('amy'))?.active).toBe(false);
    expect((await account('bob'))?.active).toBe(true);

    await page.getByRole('button', { name: 'Set IP allowlists in bulk' }).click();
    const dialog = page.locator('.admin-dialog[open]');
    await dialog.getByText('Saving replaces the IP allowlist for each of the 2 selected accounts.', { exact: false }).waitFor();
    await dialog.getByLabel('Allowlisted IP addresses').fill('192.0.2.7');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await pageMessage(page, 'IP allowlist saved.');
    const cat = await account('cat');
    expect(await cloud.as((session) => readIpAllowlist(session, cat!.id))).toEqual(['192.0.2.7']);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('reloads the directory when an account expires, and shows it expired', async () => {
    // Far enough ahead that a busy machine still shows the page before it.
    const soon = Math.floor(Date.now() / 1000) + 20;
    cloud.service.addUsers([{ username: 'brief', password: 'brief-password', expiresAt: soon }]);
    const { page, errors } = await adminPage();
    const expiry = row(page, 'brief').locator('.admin-expiry-cell');
    expect(await expiry.getAttribute('class')).not.toContain('admin-expiry-expired');
    await expiry.locator('.admin-expired-badge').waitFor({ timeout: 90_000 });
    const loads = cloud.service.requests().filter((request) => request.path === '/api/admin/users/directory');
    expect(loads).toHaveLength(2);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('imports a batch: parser errors block it, refused rows stay in the text for another try', async () => {
    cloud.service.addUsers([{ username: 'taken', password: 'taken-password' }]);
    const { page, errors } = await adminPage();
    await page.getByRole('button', { name: 'Import users', exact: true }).click();
    const dialog = page.locator('.admin-batch-dialog[open]');
    const text = dialog.getByLabel('Paste user data (TSV)');
    const importButton = dialog.getByRole('button', { name: 'Import users', exact: true });
    await text.fill('Username\tPassword\nnew1\tpassword-1\t5\t128\nnew2\tshort\ntaken\tpassword-3\n\nnew4\tpassword-4');
    const failures = dialog.getByRole('list', { name: 'Import errors' });
    await failures.getByText('Line 3 · The password must be at least 8 characters and at most 1024 bytes.').waitFor();
    expect(await importButton.isDisabled()).toBe(true);

    await text.fill('Username\tPassword\nnew1\tpassword-1\t5\t128\nnew2\tpassword-2\ntaken\tpassword-3\n\nnew4\tpassword-4');
    await dialog.getByText('4 users recognized').waitFor();
    await importButton.click();
    await dialog.getByRole('status').getByText('Added 3 users.').waitFor();
    // Only the refused line is left, listed with its line in the text before the import.
    expect(await text.inputValue()).toBe('taken\tpassword-3');
    await failures.getByText('Original line 4 (taken) · The username already exists.').waitFor();
    for (const name of ['new1', 'new2', 'new4']) await row(page, name).waitFor();
    expect(await account('new1')).toMatchObject({ maxProjects: 5, maxStorageBytes: 128 * 1048576 });

    await text.fill('taken2\tpassword-3');
    await expect(failures.count()).resolves.toBe(0);
    await importButton.click();
    await dialog.waitFor({ state: 'detached' });
    await pageMessage(page, 'Added 1 users.');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('asks before an own password change ends a session with unsaved cloud work, and keeps the work when cancelled', async () => {
    const { page, errors } = await cloud.openEditor();
    await signIn(page);
    // A cloud project with unsaved changes.
    await page.locator('.file-menu-button').click();
    await page.getByRole('menuitem', { name: /^Save as/ }).click();
    await page.getByRole('button', { name: 'Save as cloud project' }).click();
    await page.locator('.cloud-dialog[open]').getByRole('button', { name: 'Save as', exact: true }).click();
    await page.locator('.cloud-dialog').waitFor({ state: 'detached' });
    await page.locator('.project-field input').fill('Unsaved cloud work');
    await openManagement(page);
    await page.getByRole('button', { name: 'Edit user admin' }).click();
    const dialog = page.locator('.admin-dialog[open]');
    await dialog.getByText('Changing the password signs you out. Save your cloud project before continuing.').waitFor();
    await dialog.getByLabel('New password (leave blank to keep)').fill('another-password');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    const confirm = page.getByRole('dialog', { name: 'Sign out' });
    await confirm.getByText('Discard unsaved project changes and sign out?').waitFor();
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    await confirm.waitFor({ state: 'detached' });
    // Nothing was sent; the form keeps what was typed.
    expect(cloud.service.requests().some((request) => request.method === 'PUT' && request.path.startsWith('/api/admin/users/'))).toBe(false);
    expect(await dialog.getByLabel('New password (leave blank to keep)').inputValue()).toBe('another-password');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Back to editor' }).click();
    expect(await page.locator('.project-field input').inputValue()).toBe('Unsaved cloud work');
    expect(await page.locator('.project-state').textContent()).toBe('Unsaved');

    // Confirmed, the password changes and the editor signs out back to the local project.
    await openManagement(page);
    await page.getByRole('button', { name: 'Edit user admin' }).click();
    await page.locator('.admin-dialog[open]').getByLabel('New password (leave blank to keep)').fill('another-password');
    await page.locator('.admin-dialog[open]').getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByRole('dialog', { name: 'Sign out' }).getByRole('button', { name: 'Confirm' }).click();
    await page.locator('.management-page').waitFor({ state: 'detached' });
    await page.locator('.cloud-account-button:not(.signed-in)').waitFor();
    expect(await page.locator('.project-state').textContent()).toBe('Sample project');
    await expect(cloud.as(async () => 'signed in', 'admin', 'another-password')).resolves.toBe('signed in');
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
