import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { listCloudProjects, openCloudProject, saveCloudProject } from '../../src/cloud';
import { createSampleProject } from '../../src/files/sample';
import { createTaskNode } from '../../src/model/factories';
import type { ProjectDocument } from '../../src/model/records';
import { localizeSystemDefinition, systemDefinitions } from '../../src/model/systemDefinitions';
import { whenTaskNodeDrawn } from './canvasHarness';
import { accountMenuItem, signIn } from './cloudViews';
import { useEditorCloud } from './cloudService';
import { fileCommand } from './harness';
import { layoutFaults, type ControlLayer } from './layoutFaults';
import { LANGUAGES, WINDOW_SIZES } from './sampleViews';

// The cloud session in the editor page against the test cloud service.
const cloud = useEditorCloud();

const ANN = { username: 'ann', password: 'ann-password' };
/** The sample project's name in English, the page's language. */
const SAMPLE_NAME = 'Data processing example';

const projectName = (page: Page) => page.locator('.project-field input').inputValue();
const stateBadge = (page: Page) => page.locator('.project-state').textContent();

async function rename(page: Page, name: string): Promise<void> {
  await page.locator('.project-field input').fill(name);
}

/** Every value the page keeps in web storage, to look for the session in it. */
const storedTexts = (page: Page) =>
  page.evaluate(() => [localStorage, sessionStorage].flatMap((storage) => Object.keys(storage).map((key) => `${key}=${storage.getItem(key)}`)).join('\n'));

describe('the cloud session in the editor', () => {
  it('signs in, opens a cloud project, edits and saves it, and signs out back to the local project as it was', async () => {
    cloud.service.addUsers([ANN]);
    const remote = await cloud.as((session) => saveCloudProject(session, { ...createSampleProject(), name: 'Remote plan' }), ANN.username, ANN.password);
    const { page, errors } = await cloud.openEditor();
    await rename(page, 'Local work');
    expect(await stateBadge(page)).toBe('Unsaved');

    await signIn(page, ANN.username, ANN.password);
    // The account's first sign-in already happened in this process: no advice.
    await expect(page.locator('.toast-password-advice').count()).resolves.toBe(0);
    await expect(page.evaluate(() => document.activeElement?.classList.contains('cloud-account-button'))).resolves.toBe(true);

    await accountMenuItem(page, 1);
    const dialog = page.locator('.cloud-dialog[open]');
    await dialog.getByRole('button', { name: 'Open cloud project Remote plan' }).click();
    // The local project has unsaved changes: the dialog asks first.
    await dialog.getByText('Discard unsaved changes and open “Remote plan”?').waitFor();
    await dialog.getByRole('button', { name: 'Confirm' }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await projectName(page)).toBe('Remote plan');
    expect(await stateBadge(page)).toBe('Cloud project opened');

    await rename(page, 'Remote plan, edited');
    await page.keyboard.press('Control+s');
    await page.locator('.toast', { hasText: 'Cloud project saved' }).waitFor();
    expect(await stateBadge(page)).toBe('Saved to cloud');
    const stored = await cloud.as((session) => openCloudProject(session, remote.id), ANN.username, ANN.password);
    expect(stored.project).toMatchObject({ name: 'Remote plan, edited', revision: 2 });

    // Nothing of the session reaches web storage, and no draft is kept of the cloud project.
    const texts = await storedTexts(page);
    expect(texts).not.toMatch(/[0-9a-f]{64}/);
    expect(texts).not.toContain(ANN.password);
    expect(texts).not.toContain('Remote plan');

    await accountMenuItem(page, 2);
    await page.locator('.toast', { hasText: 'Signed out.' }).waitFor();
    await page.locator('.cloud-account-button:not(.signed-in)').waitFor();
    expect(await projectName(page)).toBe('Local work');
    expect(await stateBadge(page)).toBe('Unsaved');
    // With its own undo history: the rename is undone.
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    expect(await projectName(page)).toBe(SAMPLE_NAME);
    expect(await stateBadge(page)).toBe('Sample project');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('saves as a cloud project from the chooser, signing in on the way, as one undo step for the new name', async () => {
    cloud.service.addUsers([{ ...ANN, signedIn: false }]);
    const { page, errors } = await cloud.openEditor();
    await fileCommand(page, 'Save as');
    // Save as always asks local or cloud, in a browser too.
    await page.getByRole('button', { name: 'Save as cloud project' }).click();
    const dialog = page.locator('.cloud-dialog[open]');
    await dialog.locator('input[autocomplete="username"]').fill(ANN.username);
    await dialog.locator('input[type="password"]').fill(ANN.password);
    await dialog.getByRole('button', { name: 'Sign in' }).click();
    // Signed in from Save as, the dialog stays on its form.
    const name = dialog.getByLabel('Cloud project name');
    await name.waitFor();
    await expect(dialog.locator('input[type="password"]').count()).resolves.toBe(0);
    await name.fill('Copy in the cloud');
    await dialog.getByRole('button', { name: 'Save as', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    // The first sign-in of a regular user advises a new password, in the
    // notification's place, once the dialog is closed.
    const advice = page.locator('.toast-password-advice');
    await advice.waitFor();
    await advice.getByRole('button', { name: 'Change later' }).click();
    await page.locator('.toast', { hasText: 'Saved as a new cloud project' }).waitFor();
    expect(await projectName(page)).toBe('Copy in the cloud');
    expect(await stateBadge(page)).toBe('Saved to cloud');
    const listed = await cloud.as(listCloudProjects, ANN.username, ANN.password);
    expect(listed.map((project) => project.name)).toEqual(['Copy in the cloud']);

    // The rename was its own step: undoing it leaves the cloud project unsaved.
    await page.getByRole('button', { name: 'Undo', exact: true }).click();
    expect(await projectName(page)).toBe(SAMPLE_NAME);
    expect(await stateBadge(page)).toBe('Unsaved');

    // Signing out with unsaved cloud work asks first; the local sample comes back.
    await accountMenuItem(page, 2);
    const confirm = page.locator('dialog[open]', { hasText: 'Discard unsaved project changes and sign out?' });
    await confirm.getByRole('button', { name: 'Confirm' }).click();
    await page.locator('.cloud-account-button:not(.signed-in)').waitFor();
    expect(await stateBadge(page)).toBe('Sample project');
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('refuses a wrong password in the dialog, emptying the password field, and signs out locally when the server is gone', async () => {
    cloud.service.addUsers([ANN]);
    const { page, errors } = await cloud.openEditor();
    await page.locator('.cloud-account-button').click();
    const dialog = page.locator('.cloud-dialog[open]');
    await dialog.locator('input[autocomplete="username"]').fill(ANN.username);
    const password = dialog.locator('input[type="password"]');
    await password.fill('wrong-password');
    await dialog.getByRole('button', { name: 'Sign in' }).click();
    await dialog.getByRole('alert').getByText('Sign-in credentials are invalid or expired.').waitFor();
    expect(await password.inputValue()).toBe('');
    await password.fill(ANN.password);
    await password.press('Enter');
    await page.locator('.cloud-account-button.signed-in').waitFor();

    cloud.service.script({ method: 'DELETE', path: '/api/session', reply: { drop: 'before-head' }, times: 3 });
    await accountMenuItem(page, 2);
    await page.locator('.toast-error', { hasText: /^Signed out of this client\. Unable to reach https:/ }).waitFor();
    await page.locator('.cloud-account-button:not(.signed-in)').waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  // The header's controls side by side, with a long user name on the account button.
  const HEADER: ControlLayer = [
    {
      name: 'header',
      selector: '.brand, .brand b, .project-field input, .project-state, .file-actions .icon-button, .language-switch',
      oneLine: true,
      hoverOnly: '.project-field input',
    },
  ];

  it.each(WINDOW_SIZES.flatMap((size) => LANGUAGES.map(({ language }) => ({ ...size, language }))))(
    'fits the signed-in header at $width x $height in $language',
    async ({ width, height, language }) => {
      const account = { username: 'alexandra.konstantinopoulou', password: 'long-name-password' };
      cloud.service.addUsers([account]);
      const { page, errors } = await cloud.openEditor({ width, height });
      await page.evaluate((value) => localStorage.setItem('kelvaris.language', value), language);
      await page.reload();
      await whenTaskNodeDrawn(page);
      await signIn(page, account.username, account.password);
      expect(await page.evaluate(layoutFaults, [HEADER])).toEqual([]);
      // The name is cut at its cap and whole in the tooltip.
      const button = page.locator('.cloud-account-button');
      expect(await button.getAttribute('title')).toBe(account.username);
      expect(errors).toEqual([]);
      await page.context().close();
    },
  );
});

// No draft keeps a cloud project's work: leaving the page while it is unsaved
// brings up the browser's leave prompt, which a local project never does.
describe('leaving the editor page', () => {
  /** The editor signed in as ANN with the cloud project "Remote plan" (the sample, or `project`) open. */
  async function withCloudProject(project: ProjectDocument = createSampleProject()): Promise<Page> {
    cloud.service.addUsers([ANN]);
    await cloud.as((session) => saveCloudProject(session, { ...project, name: 'Remote plan' }), ANN.username, ANN.password);
    const { page } = await cloud.openEditor();
    await signIn(page, ANN.username, ANN.password);
    await accountMenuItem(page, 1);
    const dialog = page.locator('.cloud-dialog[open]');
    await dialog.getByRole('button', { name: 'Open cloud project Remote plan' }).click();
    await dialog.waitFor({ state: 'detached' });
    return page;
  }

  /** Starts leaving the page; the leave prompt it brings up is answered "stay". */
  async function promptedOn(page: Page, how: 'reload' | 'close'): Promise<string> {
    // The typing or edit just made reaches the page's leave listener through
    // its own events; leaving before then would not ask.
    await page.waitForFunction(() => !window.dispatchEvent(new Event('beforeunload', { cancelable: true })));
    const prompt = page.waitForEvent('dialog');
    // A reload the user stays from never ends.
    if (how === 'reload') void page.reload().catch(() => undefined);
    else await page.close({ runBeforeUnload: true });
    const dialog = await prompt;
    await dialog.dismiss();
    return dialog.type();
  }

  /** Reloads, then closes the page, and answers the leave prompts that came up meanwhile. */
  async function leaveWithoutPrompt(page: Page): Promise<string[]> {
    const prompts: string[] = [];
    page.on('dialog', (dialog) => {
      prompts.push(dialog.type());
      void dialog.accept();
    });
    await page.reload();
    await whenTaskNodeDrawn(page);
    await page.close({ runBeforeUnload: true });
    await page.waitForEvent('close');
    return prompts;
  }

  it('asks before an unsaved cloud project is lost, on reload and on close, and no longer once it is saved', async () => {
    const page = await withCloudProject();
    await rename(page, 'Remote plan, edited');
    expect(await promptedOn(page, 'reload')).toBe('beforeunload');
    expect(await promptedOn(page, 'close')).toBe('beforeunload');
    // Staying keeps the page and its work.
    expect(page.isClosed()).toBe(false);
    expect(await projectName(page)).toBe('Remote plan, edited');
    await page.keyboard.press('Control+s');
    await page.locator('.toast', { hasText: 'Cloud project saved' }).waitFor();
    expect(await leaveWithoutPrompt(page)).toEqual([]);
  });

  // The sample with a comment and a table below its cards, so that every kind of inline editor has a field.
  const withNotes = (): ProjectDocument => {
    const sample = createSampleProject();
    const definition = (id: string) => localizeSystemDefinition(systemDefinitions.find(({ definition }) => definition.id === id)!.definition);
    return {
      ...sample,
      nodes: [...sample.nodes, createTaskNode('note', definition('comment'), { x: 12, y: 470 }), createTaskNode('grid', definition('table'), { x: 694, y: 420 })],
    };
  };
  const FIELDS: [string, string, string][] = [
    ['a node title', '.react-flow__node[data-id="output"] .task-title', '.inline-title'],
    ['the canvas tab name', '.graph-tab-title', '.canvas-name-input'],
    ['a table cell', '.react-flow__node[data-id="grid"] .table-cell', '.inline-table-cell'],
    ['a comment', '.react-flow__node[data-id="note"] .comment-note', '.inline-note'],
  ];

  it.each(FIELDS)('asks before text typed into %s of a saved cloud project is lost, on reload and on close', async (_what, shown, field) => {
    const page = await withCloudProject(withNotes());
    expect(await stateBadge(page)).toBe('Cloud project opened');
    await page.locator(shown).first().dblclick();
    await page.locator(field).fill('Typed, not entered');
    expect(await promptedOn(page, 'reload')).toBe('beforeunload');
    expect(await promptedOn(page, 'close')).toBe('beforeunload');
    // Staying keeps the page and the text, still in its field or committed as the field lost the focus.
    expect(page.isClosed()).toBe(false);
    const kept = async () => ((await page.locator(field).count()) > 0 ? page.locator(field).inputValue() : page.locator(shown).first().textContent());
    expect(await kept()).toBe('Typed, not entered');
  });

  it('does not ask for an unsaved local project, which its draft keeps, nor for text typed into it', async () => {
    const { page } = await cloud.openEditor();
    await rename(page, 'Local work');
    expect(await stateBadge(page)).toBe('Unsaved');
    expect(await leaveWithoutPrompt(page)).toEqual([]);
    const typing = await cloud.openEditor();
    await typing.page.locator('.react-flow__node[data-id="output"] .task-title').dblclick();
    await typing.page.locator('.inline-title').fill('Typed, not entered');
    expect(await leaveWithoutPrompt(typing.page)).toEqual([]);
  });
});
