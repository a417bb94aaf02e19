// Steps of a user working in the editor page, shared by the browser tests.
import type { Locator, Page } from 'playwright-core';

export function node(page: Page, title: string): Locator {
  return page.locator('.react-flow__node').filter({ hasText: title });
}

export async function nodeCount(page: Page): Promise<number> {
  return page.locator('.react-flow__node-task').count();
}

/** Adds a built-in node through the canvas menu at a window point. */
export async function addFromCanvasMenu(page: Page, at: { x: number; y: number }, title: string): Promise<void> {
  await page.mouse.click(at.x, at.y, { button: 'right' });
  await page.getByRole('menuitem', { name: 'Basic' }).click();
  await page.getByRole('menuitem', { name: title, exact: true }).click();
  await node(page, title).waitFor();
}

/** Drags from the first output of one node to the first input of another. */
export async function connect(page: Page, from: Locator, to: Locator): Promise<void> {
  const source = await from.locator('.react-flow__handle.source').first().boundingBox();
  const target = await to.locator('.react-flow__handle.target').first().boundingBox();
  if (!source || !target) throw new Error('port handles not found');
  await page.mouse.move(source.x + source.width / 2, source.y + source.height / 2);
  await page.mouse.down();
  await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 12 });
  await page.mouse.up();
}

/** Clicks a node's header; with Shift it joins the selection. */
export async function selectNode(page: Page, title: string, add = false): Promise<void> {
  const header = node(page, title).locator('.task-card').first();
  if (add) await page.keyboard.down('Shift');
  await header.click({ position: { x: 20, y: 12 } });
  if (add) await page.keyboard.up('Shift');
}

export async function press(page: Page, keys: string, times = 1): Promise<void> {
  for (let i = 0; i < times; i += 1) await page.keyboard.press(keys);
}

export async function tabTitles(page: Page): Promise<string[]> {
  return page.locator('.graph-tab').allTextContents();
}

export async function newProject(page: Page): Promise<void> {
  await page.click('.file-menu-button');
  await page.getByRole('menuitem', { name: 'New' }).click();
  const dialog = page.locator('dialog.replace-dialog');
  if (await dialog.isVisible()) await dialog.getByRole('button', { name: 'Continue' }).click();
  await page.locator('.project-state', { hasText: 'New project' }).waitFor();
}
