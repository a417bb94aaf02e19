// The nesting limit of packed nodes as a user meets it in the browser build,
// with a project whose packed nodes nest as deep as a project may: packing in
// the innermost canvas, pasting the top packed node into itself and adding its
// preset inside it are each refused with a notice and change nothing, and the
// project is still drafted; one level shallower the same steps apply.
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { WORKSPACE_DRAFT_KEY } from '../../src/files/workspaceDraft';
import { nestedProject, task } from '../../src/model/fixtures.testing';
import { parseProjectText } from '../../src/model/read';
import { MAX_GRAPH_DEPTH, type ProjectDocument } from '../../src/model/records';
import { browserSession } from './harness';
import { seedDraft } from './seededDraft';

const session = browserSession();
const NOTICE = 'Packed nodes cannot nest more than 64 levels.';

const opened: Page[] = [];
afterEach(async () => {
  for (const page of opened.splice(0)) await page.context().close();
});

/** Packed nodes "Level 1" to "Level {depth}", the innermost canvas holding "Deep A" and "Deep B". */
function deepProject(depth: number): ProjectDocument {
  const pair = [task('deep-a', { title: 'Deep A' }, { position: { x: 200, y: 200 } }), task('deep-b', { title: 'Deep B' }, { position: { x: 520, y: 200 } })];
  return { ...nestedProject(depth, pair), name: 'Deep' };
}

/** The editor in a fresh profile whose draft is the deep project; page errors are collected. */
async function openDeep(depth: number): Promise<{ page: Page; errors: string[] }> {
  const context = await session.browser.newContext({ viewport: { width: 1440, height: 900 } });
  await seedDraft(context, deepProject(depth));
  const page = await context.newPage();
  opened.push(page);
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(session.site.url);
  await node(page, 'Level 1').waitFor();
  return { page, errors };
}

const node = (page: Page, title: string) =>
  page.locator('.react-flow__node').filter({ has: page.locator('.task-title', { hasText: new RegExp(`^${title}$`) }) });
const taskCount = (page: Page) => page.locator('.react-flow__node-task').count();
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text });

async function select(page: Page, title: string, add = false): Promise<void> {
  await node(page, title).locator('.task-card').click({ position: { x: 20, y: 12 }, modifiers: add ? ['Shift'] : [] });
}

async function showMain(page: Page): Promise<void> {
  await page.locator('.graph-tab', { hasText: 'Main canvas' }).click();
  await node(page, 'Level 1').waitFor();
}

/** Finds "Deep A" with the search bar, which opens the innermost canvas, and selects both nodes there. */
async function selectInnermost(page: Page): Promise<void> {
  await page.keyboard.press('Control+f');
  await page.locator('.canvas-search input[type="search"]').fill('Deep A');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  await node(page, 'Deep A').waitFor();
  await select(page, 'Deep A');
  await select(page, 'Deep B', true);
  await expect.poll(() => page.locator('.react-flow__node.selected').count()).toBe(2);
}

/** Copies the top packed node and opens its inside, where the paste goes. */
async function copyTopIntoItself(page: Page): Promise<void> {
  await showMain(page);
  await select(page, 'Level 1');
  await page.keyboard.press('Control+c');
  await toast(page, 'Selected nodes copied').waitFor();
  await node(page, 'Level 1').locator('.task-card').dblclick({ position: { x: 30, y: 12 } });
  await node(page, 'Level 2').waitFor();
}

/** Saves the top packed node as a preset and opens its inside, where the preset is added. */
async function presetTopIntoItself(page: Page): Promise<void> {
  await showMain(page);
  await select(page, 'Level 1');
  await page.getByRole('button', { name: 'Save as preset' }).click();
  await toast(page, 'Added to the project library').waitFor();
  await node(page, 'Level 1').locator('.task-card').dblclick({ position: { x: 30, y: 12 } });
  await node(page, 'Level 2').waitFor();
}

const presetItem = (page: Page) => page.getByRole('button', { name: /^Node template: Level 1 / });

/** The project in the stored draft, read as the page would read it again. */
async function draftedProject(page: Page): Promise<ProjectDocument> {
  const text = await page.evaluate((key) => localStorage.getItem(key), WORKSPACE_DRAFT_KEY);
  return parseProjectText((JSON.parse(text!) as { contents: string }).contents);
}

/** Renames the project and waits for the draft to follow: the project is still one its writer takes. */
async function expectDrafted(page: Page, name: string): Promise<void> {
  await page.getByLabel('Project name', { exact: true }).fill(name);
  await page.locator('.status-bar').click();
  await expect.poll(async () => (await draftedProject(page)).name).toBe(name);
}

describe('the nesting limit in the browser', () => {
  it(`refuses to pack, paste or add a preset past ${MAX_GRAPH_DEPTH} levels, says why and keeps drafting`, async () => {
    const { page, errors } = await openDeep(MAX_GRAPH_DEPTH);
    const badge = await page.textContent('.project-state');

    await selectInnermost(page);
    const innermost = await taskCount(page);
    await page.keyboard.press('Control+p');
    await toast(page, NOTICE).waitFor();
    expect(await page.locator('.toast-error').textContent()).toContain(NOTICE);
    expect(await taskCount(page)).toBe(innermost);
    expect(await page.locator('.packed-mark').count()).toBe(0);
    expect(await page.textContent('.project-state')).toBe(badge);
    await expectDrafted(page, 'After the pack');

    await copyTopIntoItself(page);
    const inside = await taskCount(page);
    await page.keyboard.press('Control+v');
    await toast(page, NOTICE).waitFor();
    expect(await toast(page, 'Nodes pasted').count()).toBe(0);
    expect(await taskCount(page)).toBe(inside);
    await expectDrafted(page, 'After the paste');

    await presetTopIntoItself(page);
    await presetItem(page).dblclick();
    await toast(page, NOTICE).waitFor();
    expect(await taskCount(page)).toBe(inside);
    await expectDrafted(page, 'After the preset');
    expect(errors).toEqual([]);
  });

  it(`packs, pastes and adds the preset at ${MAX_GRAPH_DEPTH - 1} levels as before`, async () => {
    const { page, errors } = await openDeep(MAX_GRAPH_DEPTH - 1);

    await selectInnermost(page);
    await page.keyboard.press('Control+p');
    await expect.poll(() => page.locator('.packed-mark').count()).toBe(1);
    await page.keyboard.press('Control+z');
    await expect.poll(() => page.locator('.packed-mark').count()).toBe(0);

    await copyTopIntoItself(page);
    const inside = await taskCount(page);
    await page.keyboard.press('Control+v');
    await toast(page, 'Nodes pasted').waitFor();
    await expect.poll(() => taskCount(page)).toBe(inside + 1);
    await page.keyboard.press('Control+z');
    await expect.poll(() => taskCount(page)).toBe(inside);

    await presetTopIntoItself(page);
    await presetItem(page).dblclick();
    await expect.poll(() => taskCount(page)).toBe(inside + 1);
    await expectDrafted(page, 'After the preset');
    expect(errors).toEqual([]);
  });
});
