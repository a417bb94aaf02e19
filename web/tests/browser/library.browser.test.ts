// The node library in Chromium: the page keeps it in the origin-private file
// system. Entries are dragged onto the canvas, presets saved and found again
// after a reload, and a project's conflicting preset is settled on opening.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { setLanguage } from '../../src/i18n';
import { project, task } from '../../src/model/fixtures.testing';
import type { Template } from '../../src/model/records';
import { serializeProject } from '../../src/model/write';
import { browserSession, fileCommand, openEditorWithoutPickers, openLocalFromMenu } from './harness';

const session = browserSession();

beforeAll(() => setLanguage('en'));

/** The editor in a browser that has neither the open nor the save picker. */
const openEditor = () => openEditorWithoutPickers(session.browser, session.site.url);

// A row's name is the prefix, its title and the subtitle it shows.
const item = (page: Page, title: string) =>
  page.getByRole('button', { name: new RegExp(`^Node template: ${title} `) });
const notice = (page: Page, text: string) => page.getByRole('status').filter({ hasText: text }).waitFor();

async function createPreset(page: Page, title: string): Promise<string> {
  await page.getByRole('button', { name: 'New node', exact: true }).click();
  await page.getByLabel('Preset name').fill(title);
  await page.keyboard.press('Enter');
  await notice(page, 'Added to the project library');
  return (await item(page, title).getAttribute('data-template-id'))!;
}

async function savePreset(page: Page, title: string): Promise<void> {
  await item(page, title).click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Save' }).click();
  await notice(page, 'Saved 1 presets to the node library');
  await expect.poll(() => item(page, title).locator('.library-unsaved-mark').count()).toBe(0);
}

describe('the node library in a browser', () => {
  it('adds a dragged entry where it is dropped, and two dragged entries as one undo step', async () => {
    const { page, errors } = await openEditor();
    const before = await page.locator('.react-flow__node').count();
    const stage = await page.locator('.stage').boundingBox();
    await item(page, 'Table').dragTo(page.locator('.stage'), { targetPosition: { x: stage!.width - 200, y: stage!.height - 150 } });
    await expect.poll(() => page.locator('.react-flow__node').count()).toBe(before + 1);
    expect(await page.locator('.react-flow__node', { hasText: 'Table' }).count()).toBe(1);

    // Two selected entries travel together and come out of one undo.
    await item(page, 'Dot').click();
    await item(page, 'Comment').click({ modifiers: ['Control'] });
    await item(page, 'Comment').dragTo(page.locator('.stage'), { targetPosition: { x: 120, y: 120 } });
    await expect.poll(() => page.locator('.react-flow__node').count()).toBe(before + 3);
    await page.locator('.stage').click({ position: { x: 40, y: stage!.height - 60 } });
    await page.keyboard.press('Control+z');
    await expect.poll(() => page.locator('.react-flow__node').count()).toBe(before + 1);
    expect(errors).toEqual([]);
  });

  it('saves a preset into the library and finds it again after a reload', async () => {
    const { page, errors } = await openEditor();
    const id = await createPreset(page, 'Keeper');
    expect(await item(page, 'Keeper').locator('.library-unsaved-mark').count()).toBe(1);
    await savePreset(page, 'Keeper');

    await page.reload();
    await page.waitForSelector('.react-flow__node');
    // A new project starts with what the library holds.
    await fileCommand(page, 'New');
    const dialog = page.locator('dialog.replace-dialog');
    if (await dialog.count()) await dialog.getByRole('button', { name: 'Continue' }).click();
    await expect.poll(() => page.locator('.project-state').textContent()).toContain('New project');
    await expect.poll(() => item(page, 'Keeper').getAttribute('data-template-id')).toBe(id);
    expect(await item(page, 'Keeper').locator('.library-unsaved-mark').count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it('settles a conflict between an opened project and the library', async () => {
    const { page, errors } = await openEditor();
    const id = await createPreset(page, 'Shared');
    await savePreset(page, 'Shared');

    // A project whose copy of the preset differs: another colour.
    const differing: Template = { id, title: 'Shared', kind: 'io', color: '#ee8ba4', opacity: 1, glyph: 'box', inputs: [], outputs: [] };
    const file = project({
      name: 'Theirs',
      templates: [differing],
      nodes: [task('made', { ...differing, templateId: id }, { position: { x: 100, y: 100 } })],
    });
    const open = async () => {
      const chooser = page.waitForEvent('filechooser');
      await openLocalFromMenu(page);
      const replace = page.locator('dialog.replace-dialog');
      await Promise.race([chooser, replace.waitFor()]);
      if (await replace.count()) await replace.getByRole('button', { name: 'Continue' }).click();
      await (await chooser).setFiles({ name: 'theirs.kelvaris', mimeType: 'application/json', buffer: Buffer.from(serializeProject(file, true)) });
      return page.getByRole('dialog', { name: 'Preset conflicts' });
    };

    // Cancel keeps the project that was open.
    let prompt = await open();
    await expect.poll(() => prompt.textContent()).toContain('Shared');
    await prompt.getByRole('button', { name: 'Cancel' }).click();
    expect(await page.getByLabel('Project name').inputValue()).toBe('Data processing example');

    prompt = await open();
    await prompt.getByRole('button', { name: 'Replace with library definitions' }).click();
    await notice(page, 'Replaced presets with library definitions');
    expect(await page.getByLabel('Project name').inputValue()).toBe('Theirs');
    await expect.poll(() => page.locator('.project-state').textContent()).toContain('Unsaved');
    expect(await item(page, 'Shared').locator('.library-unsaved-mark').count()).toBe(0);
    expect(errors).toEqual([]);
  });
});
