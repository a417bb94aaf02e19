// Project files in Chromium without file system pickers: Save goes to a
// download, Open to the page's file input, and the PNG export to a download
// whose image size is the one the dialog planned. With a save picker that
// answers a file in the page's private storage, Save writes that file back.
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { planExportSize } from '../../src/canvas/export/size';
import { setLanguage } from '../../src/i18n';
import { parseProjectText } from '../../src/model/read';
import { createSampleProject } from '../../src/files/sample';
import { project, task } from '../../src/model/fixtures.testing';
import { normalizeProject, serializeProject } from '../../src/model/write';
import { browserSession, fileCommand, openEditorWithoutPickers, openLocalFromMenu, openPage } from './harness';

const session = browserSession();

beforeAll(() => {
  // The page starts in English; the sample built here must match it.
  setLanguage('en');
});

/** The editor in a browser that has neither the open nor the save picker. */
const openEditor = () => openEditorWithoutPickers(session.browser, session.site.url);

const projectState = (page: Page) => page.textContent('.project-state');

/** The canvas's viewport as its transform draws it. */
async function drawnViewport(page: Page): Promise<{ x: number; y: number; zoom: number }> {
  const transform = await page.locator('.react-flow__viewport').evaluate((element) => (element as HTMLElement).style.transform);
  const match = /translate\(([-\d.e]+)px,\s*([-\d.e]+)px\)\s*scale\(([-\d.e]+)\)/.exec(transform);
  if (!match) throw new Error(`unexpected transform ${transform}`);
  return { x: Number(match[1]), y: Number(match[2]), zoom: Number(match[3]) };
}

async function imageSizeShown(page: Page): Promise<{ width: number; height: number }> {
  const text = (await page.textContent('.png-export-size')) ?? '';
  const match = /Image size: (\d+) × (\d+) pixels/.exec(text);
  if (!match) throw new Error(`no image size in "${text}"`);
  return { width: Number(match[1]), height: Number(match[2]) };
}

function pngSize(bytes: Buffer): { width: number; height: number } {
  expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/**
 * The editor in a browser whose save picker answers, without asking, a file of
 * the suggested name in the page's private storage.
 */
async function openEditorWithPrivateSavePicker(): Promise<{ page: Page; errors: string[] }> {
  const opened = await openPage(session.browser, 'about:blank');
  await opened.page.addInitScript(() => {
    (window as unknown as Record<string, unknown>).showSaveFilePicker = async ({ suggestedName }: { suggestedName: string }) =>
      (await navigator.storage.getDirectory()).getFileHandle(suggestedName, { create: true });
  });
  await opened.page.goto(session.site.url);
  await opened.page.waitForSelector('.react-flow__node');
  return opened;
}

/** What a file of the page's private storage holds. */
const privateFileText = (page: Page, name: string) =>
  page.evaluate(async (file) => (await (await (await navigator.storage.getDirectory()).getFileHandle(file)).getFile()).text(), name);

describe('project files in a browser', () => {
  it('saves a node title still being typed when Ctrl+S is pressed in its editor', async () => {
    const { page, errors } = await openEditorWithPrivateSavePicker();
    await fileCommand(page, 'Save');
    await page.getByRole('button', { name: 'Save as local project' }).click();
    await page.getByRole('status').filter({ hasText: 'Saved as a new local project' }).waitFor();

    const title = (await page.locator('.react-flow__node[data-id="output"]').locator('.task-title, .light-title').first().boundingBox())!;
    await page.mouse.dblclick(title.x + 2, title.y + title.height / 2);
    const editor = page.getByLabel('Edit node name', { exact: true });
    await editor.fill('Typed title');
    await page.keyboard.press('Control+s');
    await page.getByRole('status').filter({ hasText: 'Local project saved' }).waitFor();

    const saved = parseProjectText(await privateFileText(page, 'Data processing example.kelvaris'));
    expect(saved.nodes.find((node) => node.id === 'output')?.data.title).toBe('Typed title');
    expect(await editor.count()).toBe(0);
    expect(await projectState(page)).toContain('Saved');
    expect(await projectState(page)).not.toContain('Unsaved');
    expect(errors).toEqual([]);
  });

  it('saves the sample as a download in the writer layout and opens that file again through the file input', async () => {
    const { page, errors } = await openEditor();
    await expect.poll(() => projectState(page)).toContain('Sample project');

    // The sample has no save location: Save becomes Save as, which asks local
    // or cloud; a local copy is a download.
    await fileCommand(page, 'Save');
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save as local project' }).click()]);
    expect(download.suggestedFilename()).toBe('Data processing example.kelvaris');
    const saved = readFileSync(await download.path());
    await expect.poll(() => projectState(page)).toContain('Downloaded');
    await page.getByRole('status').filter({ hasText: 'Project copy downloaded' }).waitFor();

    // Every byte is the writer's, with the viewport the canvas shows.
    const { viewport } = parseProjectText(saved.toString('utf8'));
    const drawn = await drawnViewport(page);
    expect(viewport?.x).toBeCloseTo(drawn.x, 3);
    expect(viewport?.y).toBeCloseTo(drawn.y, 3);
    expect(viewport?.zoom).toBeCloseTo(drawn.zoom, 3);
    const expected = serializeProject(normalizeProject({ ...createSampleProject(), viewport }), true);
    expect(saved.equals(Buffer.from(expected, 'utf8'))).toBe(true);

    // A downloaded copy cannot be written back.
    await page.getByLabel('Project name').fill('Renamed');
    await page.keyboard.press('Control+s');
    await page.getByRole('alert').filter({ hasText: 'Use Save as to save a copy of “Data processing example.kelvaris” in this browser.' }).waitFor();
    await expect.poll(() => projectState(page)).toContain('Unsaved');

    // Opening asks first, then falls back to the file input.
    const chooserOpened = page.waitForEvent('filechooser');
    await openLocalFromMenu(page);
    await page.locator('dialog.replace-dialog').getByRole('button', { name: 'Continue' }).click();
    const chooser = await chooserOpened;
    await chooser.setFiles(await download.path());
    await expect.poll(() => projectState(page)).toContain('Opened');
    await expect.poll(() => page.getByLabel('Project name').inputValue()).toBe('Data processing example');
    await page.getByRole('status').filter({ hasText: 'Project opened' }).waitFor();
    expect(await page.locator('.react-flow__node').count()).toBe(createSampleProject().nodes.length);
    expect(errors).toEqual([]);
  });

  it('exports a PNG whose pixel size follows the size plan shown in the dialog', async () => {
    const { page, errors } = await openEditor();
    await fileCommand(page, 'Export high-resolution PNG');
    const dialog = page.getByRole('dialog', { name: 'Export high-resolution PNG' });
    const horizontal = dialog.getByLabel('Horizontal margin (%)');
    const vertical = dialog.getByLabel('Vertical margin (%)');
    expect(await horizontal.inputValue()).toBe('8');

    // Without margins the image is the content at scale 2, so the content's bounds follow.
    await horizontal.fill('0');
    await vertical.fill('0');
    const content = await imageSizeShown(page);
    const bounds = { x: 0, y: 0, width: content.width / 2, height: content.height / 2 };
    expect(Number.isInteger(bounds.width) && Number.isInteger(bounds.height)).toBe(true);

    await horizontal.fill('8');
    await vertical.fill('12.5');
    const planned = planExportSize(bounds, 8, 12.5)!;
    expect(await imageSizeShown(page)).toEqual({ width: planned.width, height: planned.height });

    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export PNG' }).click()]);
    expect(download.suggestedFilename()).toBe('Data processing example - Main canvas.png');
    expect(pngSize(readFileSync(await download.path()))).toEqual({ width: planned.width, height: planned.height });
    await expect.poll(() => dialog.count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it('captures the nodes outside the view for the export, and draws only those in view again afterwards', async () => {
    const { page, errors } = await openEditor();
    const spread = project({
      name: 'Spread',
      nodes: [task('near', { title: 'Near' }, { position: { x: 40, y: 40 } }), task('far', { title: 'Far' }, { position: { x: 2400, y: 1200 } })],
      viewport: { x: 0, y: 0, zoom: 1 },
    });
    const chooserOpened = page.waitForEvent('filechooser');
    await openLocalFromMenu(page);
    const chooser = await chooserOpened;
    await chooser.setFiles({ name: 'spread.kelvaris', mimeType: 'application/json', buffer: Buffer.from(serializeProject(spread, true)) });
    await expect.poll(() => projectState(page)).toContain('Opened');
    // Out of the window's view, the far node is not drawn.
    await expect.poll(() => page.locator('.react-flow__node').count()).toBe(1);

    await fileCommand(page, 'Export high-resolution PNG');
    const dialog = page.getByRole('dialog', { name: 'Export high-resolution PNG' });
    await dialog.getByLabel('Horizontal margin (%)').fill('0');
    await dialog.getByLabel('Vertical margin (%)').fill('0');
    const content = await imageSizeShown(page);
    expect(content.width / 2).toBeGreaterThan(2400 + 200);
    expect(content.height / 2).toBeGreaterThan(1200);
    await expect.poll(() => page.locator('.react-flow__node').count()).toBe(1);
    expect(errors).toEqual([]);
  });
});
