import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { chainedProject, seedDraft } from './seededDraft';
import { browserSession, openPage } from './harness';

// Steps of a user working in the editor page.
function node(page: Page, title: string): Locator {
  return page.locator('.react-flow__node').filter({ hasText: title });
}

async function nodeCount(page: Page): Promise<number> {
  return page.locator('.react-flow__node-task').count();
}

/** Adds a built-in node through the canvas menu at a window point. */
async function addFromCanvasMenu(page: Page, at: { x: number; y: number }, title: string): Promise<void> {
  await page.mouse.click(at.x, at.y, { button: 'right' });
  await page.getByRole('menuitem', { name: 'Basic' }).click();
  await page.getByRole('menuitem', { name: title, exact: true }).click();
  await node(page, title).waitFor();
}

/** Drags from the first output of one node to the first input of another. */
async function connect(page: Page, from: Locator, to: Locator): Promise<void> {
  const source = await from.locator('.react-flow__handle.source').first().boundingBox();
  const target = await to.locator('.react-flow__handle.target').first().boundingBox();
  if (!source || !target) throw new Error('port handles not found');
  await page.mouse.move(source.x + source.width / 2, source.y + source.height / 2);
  await page.mouse.down();
  await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 12 });
  await page.mouse.up();
}

/** Clicks a node's header; with Shift it joins the selection. */
async function selectNode(page: Page, title: string, add = false): Promise<void> {
  const header = node(page, title).locator('.task-card').first();
  if (add) await page.keyboard.down('Shift');
  await header.click({ position: { x: 20, y: 12 } });
  if (add) await page.keyboard.up('Shift');
}

async function press(page: Page, keys: string, times = 1): Promise<void> {
  for (let i = 0; i < times; i += 1) await page.keyboard.press(keys);
}

async function tabTitles(page: Page): Promise<string[]> {
  return page.locator('.graph-tab').allTextContents();
}

async function newProject(page: Page): Promise<void> {
  await page.click('.file-menu-button');
  await page.getByRole('menuitem', { name: 'New' }).click();
  const dialog = page.locator('dialog.replace-dialog');
  if (await dialog.isVisible()) await dialog.getByRole('button', { name: 'Continue' }).click();
  await page.locator('.project-state', { hasText: 'New project' }).waitFor();
}

const session = browserSession();

async function edgeCount(page: Page): Promise<number> {
  return page.locator('.react-flow__edge').count();
}

describe('editing a project in a browser', () => {
  it('adds, connects, groups, packs, enters, edits, undoes and redoes, and finds the draft after a reload', async () => {
    const { page, errors } = await openPage(session.browser, session.site.url);
    await page.waitForSelector('.react-flow__node');
    await newProject(page);
    expect(await nodeCount(page)).toBe(0);

    await addFromCanvasMenu(page, { x: 450, y: 300 }, 'Data Source');
    await addFromCanvasMenu(page, { x: 800, y: 330 }, 'Filter Records');
    expect(await nodeCount(page)).toBe(2);

    await connect(page, node(page, 'Data Source'), node(page, 'Filter Records'));
    await expect.poll(() => edgeCount(page)).toBe(1);
    await expect.poll(() => page.textContent('.graph-status')).toMatch(/2 nodes.*1 connections/);

    await selectNode(page, 'Data Source');
    await selectNode(page, 'Filter Records', true);
    await press(page, 'Control+g');
    await page.locator('.react-flow__node-frame').waitFor();

    // The new group is the selection; packing takes its two members.
    await press(page, 'Control+p');
    await expect.poll(() => nodeCount(page)).toBe(1);
    const packed = page.locator('.react-flow__node-task').first();
    await packed.locator('.task-card').dblclick({ position: { x: 30, y: 12 } });
    await expect.poll(() => tabTitles(page)).toHaveLength(2);
    const nestedTitle = (await tabTitles(page))[1];
    await page.locator('.graph-tab', { hasText: 'Main canvas' }).click();
    await expect.poll(() => nodeCount(page)).toBe(1);
    await page.locator('.graph-tab', { hasText: nestedTitle }).click();
    await node(page, 'Data Source').waitFor();
    await expect.poll(() => page.locator('.graph-tab-item.tab-active').textContent()).toContain(nestedTitle);

    await selectNode(page, 'Data Source');
    await page.getByLabel('Node name').fill('Loader');
    await node(page, 'Loader').waitFor();
    // Leave the field, whose own undo would take the keys.
    await page.click('.status-bar');

    await press(page, 'Control+z');
    await node(page, 'Data Source').waitFor();
    // Undoing the pack drops the nested tab and shows the main canvas with the group again.
    await press(page, 'Control+z');
    await expect.poll(() => tabTitles(page)).toEqual(['Main canvas']);
    await page.locator('.react-flow__node-frame').waitFor();
    expect(await nodeCount(page)).toBe(2);
    await press(page, 'Control+z', 3);
    await expect.poll(() => edgeCount(page)).toBe(0);
    expect(await nodeCount(page)).toBe(1);
    await press(page, 'Control+y', 3);
    await expect.poll(() => page.locator('.react-flow__node-frame').count()).toBe(1);
    await expect.poll(() => edgeCount(page)).toBe(1);
    // Redoing the pack lists the nested tab again, and it is still the chosen canvas.
    await press(page, 'Control+y', 2);
    await node(page, 'Loader').waitFor();
    expect(await tabTitles(page)).toEqual(['Main canvas', nestedTitle]);
    await expect(page.textContent('.project-state')).resolves.toContain('Unsaved');

    // The draft is stored shortly after the last change.
    await page.waitForTimeout(500);
    await page.reload();
    await page.locator('.react-flow__node-task').first().waitFor();
    expect(await nodeCount(page)).toBe(1);
    await expect(page.textContent('.project-state')).resolves.toContain('Unsaved');
    await page.locator('.react-flow__node-task .task-card').first().dblclick({ position: { x: 30, y: 12 } });
    await node(page, 'Loader').waitFor();
    expect(errors).toEqual([]);
  });

  it('leaves undo inside a text field to the field and never counts a selection as a change', async () => {
    const { page, errors } = await openPage(session.browser, session.site.url);
    await page.waitForSelector('.react-flow__node');
    const position = () => node(page, 'Output').evaluate((element) => (element as HTMLElement).style.transform);
    await selectNode(page, 'Output');
    await expect(page.textContent('.project-state')).resolves.toContain('Sample project');
    const start = await position();
    await press(page, 'ArrowRight');
    await expect.poll(position).not.toBe(start);
    const moved = await position();
    await expect(page.textContent('.project-state')).resolves.toContain('Unsaved');

    await page.getByLabel('Project name').click();
    await press(page, 'Control+z');
    await page.waitForTimeout(100);
    expect(await position()).toBe(moved);

    await page.click('.status-bar');
    await press(page, 'Control+z');
    await expect.poll(position).toBe(start);
    await expect(page.textContent('.project-state')).resolves.toContain('Sample project');
    // Ctrl+Shift+Z is not a redo.
    await press(page, 'Control+Shift+Z');
    await page.waitForTimeout(100);
    expect(await position()).toBe(start);
    expect(errors).toEqual([]);
  });

  it('exports a canvas drawn with light cards as whole cards, saying it prepares and showing progress', async () => {
    // 600 nodes in rows of 25, each with one output, fitted to the view: far below 50 %.
    const context = await session.browser.newContext({ viewport: { width: 1440, height: 900 } });
    await seedDraft(context, chainedProject('Big'));
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(session.site.url);
    await page.waitForFunction(() => ((document.querySelector('canvas.light-layer') as { scene?: { cards: Map<string, unknown> } } | null)?.scene?.cards.size ?? 0) > 0);
    // Notes what the page shows on the way, however briefly.
    await page.evaluate(() => {
      const seen = ((window as unknown as { __seen: string[] }).__seen = [] as string[]);
      new MutationObserver(() => {
        if (document.body.textContent?.includes('Preparing the export…')) seen.push('notice');
        if (document.querySelector('progress.png-export-progress')) seen.push('progress');
      }).observe(document.body, { childList: true, subtree: true, attributes: true });
    });
    await page.click('.file-menu-button');
    await page.getByRole('menuitem', { name: 'Export high-resolution PNG' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Export PNG' }).waitFor();
    for (const field of await dialog.locator('input[type="number"]').all()) await field.fill('0');
    const [width] = ((await dialog.locator('.png-export-size').textContent()) ?? '').match(/\d+/g)!.map(Number);
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export PNG' }).click()]);
    const png = (await import('node:fs')).readFileSync((await download.path())!).toString('base64');
    // The first node's output handle is a ring centred on its right edge (224) at the middle
    // of its port row (67), in the list type's colour (#6edec4); the wire leaves it at 229.
    // Its left part lies inside the card, which a light card fills with its background.
    const scale = width / (24 * 280 + 224 + 32);
    const brightest = await page.evaluate(
      async ([data, from, to]) => {
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
        const surface = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context2d = surface.getContext('2d')!;
        context2d.drawImage(bitmap, 0, 0);
        const pixels = context2d.getImageData(from.x, from.y, to.x - from.x, to.y - from.y).data;
        let green = 0;
        for (let index = 1; index < pixels.length; index += 4) green = Math.max(green, pixels[index]);
        return green;
      },
      [png, { x: Math.floor((216 + 16) * scale), y: Math.floor((62 + 16) * scale) }, { x: Math.ceil((222 + 16) * scale), y: Math.ceil((72 + 16) * scale) }] as const,
    );
    expect(brightest).toBeGreaterThan(150);
    expect(await page.evaluate(() => [...new Set((window as unknown as { __seen: string[] }).__seen)])).toEqual(['notice', 'progress']);
    // Back to light cards once the export is done.
    await expect.poll(() => page.locator('.react-flow__node .task-ports').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });

  it('switches the interface to Chinese', async () => {
    const { page, errors } = await openPage(session.browser, session.site.url);
    await page.waitForSelector('.react-flow__node');
    await page.selectOption('select.language-switch', 'zh-CN');
    await expect.poll(() => tabTitles(page)).toEqual(['主画布']);
    await expect(page.textContent('.project-state')).resolves.toContain('示例项目');
    await expect(page.getByRole('toolbar', { name: '画布工具' }).isVisible()).resolves.toBe(true);
    expect(errors).toEqual([]);
  });

  it('uses the compact layout in a narrow window: panning tool, drawers instead of columns', async () => {
    const context = await session.browser.newContext({ viewport: { width: 800, height: 900 } });
    const page = await context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(session.site.url);
    await page.waitForSelector('.react-flow__node');
    await expect(page.getAttribute('.workspace', 'class')).resolves.toBe('workspace workspace-no-inspector');
    await expect(page.getByRole('button', { name: 'Pan' }).getAttribute('aria-pressed')).resolves.toBe('true');
    await expect(page.locator('.sidebar.library').isVisible()).resolves.toBe(false);
    await page.getByRole('button', { name: 'Open node library' }).click();
    await page.locator('.sidebar.library.drawer-open').waitFor();
    await page.locator('.drawer-backdrop').click({ position: { x: 400, y: 80 } });
    await expect.poll(() => page.locator('.sidebar.library.drawer-open').count()).toBe(0);
    // A double-clicked node opens the properties drawer.
    await node(page, 'Output').locator('.task-card').dblclick({ position: { x: 30, y: 12 } });
    await page.locator('.sidebar.inspector.drawer-open').waitFor();
    await press(page, 'Escape');
    await expect.poll(() => page.locator('.sidebar.inspector.drawer-open').count()).toBe(0);
    expect(errors).toEqual([]);
    await context.close();
  });
});
