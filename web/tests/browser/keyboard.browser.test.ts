// The canvas by keyboard: the tool bars come before the graph in the Tab
// order, a focused node or wire is shown and is what Delete removes.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserSession } from './harness';
import { openSample } from './sampleViews';

const session = browserSession();
const WIDE = { width: 1440, height: 900, touch: false };

/** Where the focus is: the tool bar, the view controls, a node, a wire, or elsewhere. */
function focusPlace(page: Page): Promise<string> {
  return page.evaluate(() => {
    const active = document.activeElement;
    if (!active) return 'none';
    if (active.closest('.canvas-top-tools')) return 'toolbar';
    if (active.closest('.view-controls')) return 'view';
    if (active.closest('.react-flow__node')) return 'node';
    if (active.closest('.react-flow__edge')) return 'wire';
    return 'other';
  });
}

/** Presses Tab until the focus is on the element itself of a node or a wire. */
async function tabTo(page: Page, kind: 'node' | 'edge'): Promise<string> {
  for (let step = 0; step < 120; step += 1) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate((cls) => (document.activeElement?.classList.contains(cls) ? document.activeElement.getAttribute('data-id') : null), `react-flow__${kind}`);
    if (id) return id;
  }
  throw new Error(`no ${kind} reached by Tab`);
}

const selectionStatus = (page: Page) => page.locator('.selection-status').textContent();
const counts = (page: Page) => page.evaluate(() => [document.querySelectorAll('.react-flow__node-task').length, document.querySelectorAll('.react-flow__edge').length]);

/** A picture of the element's box and a margin around it. */
async function picture(page: Page, selector: string): Promise<Buffer> {
  const box = await page.locator(selector).boundingBox();
  if (!box) throw new Error(`${selector} is not drawn`);
  return page.screenshot({ clip: { x: box.x - 8, y: box.y - 8, width: box.width + 16, height: box.height + 16 }, animations: 'disabled', caret: 'hide' });
}

describe('the canvas by keyboard', () => {
  it('reaches the tool bars before any node or wire', async () => {
    const { page, errors } = await openSample(session.browser, session.site.url, WIDE, 'en');
    // From the last control before the stage: the tab strip's reopen button.
    await page.locator('.reopen-canvas-button').focus();
    const places: string[] = [];
    for (let step = 0; step < 40; step += 1) {
      await page.keyboard.press('Tab');
      const place = await focusPlace(page);
      if (place === 'node' || place === 'wire') break;
      places.push(place);
    }
    expect(places.length).toBeGreaterThan(5);
    expect(places[0]).toBe('toolbar');
    expect(new Set(places)).toEqual(new Set(['toolbar', 'view']));
    expect(errors).toEqual([]);
  });

  it('shows the focus ring on a focused node and wire, apart from their selection', async () => {
    const { page, errors } = await openSample(session.browser, session.site.url, WIDE, 'en');
    for (const kind of ['node', 'edge'] as const) {
      await page.locator('.reopen-canvas-button').focus();
      const id = await tabTo(page, kind);
      const selector = `.react-flow__${kind}[data-id="${id}"]`;
      await expect.poll(() => page.locator(`${selector}.selected`).count()).toBe(1);
      const focused = await picture(page, selector);
      // The same item, still selected, without the focus.
      await page.evaluate(() => (document.activeElement as HTMLElement | SVGElement | null)?.blur());
      await expect.poll(() => page.locator(`${selector}.selected`).count()).toBe(1);
      const unfocused = await picture(page, selector);
      expect(focused.equals(unfocused), `${kind} looks the same with and without focus`).toBe(false);
    }
    expect(errors).toEqual([]);
  });

  it('removes the focused wire with Delete, not the node selected before by the mouse', async () => {
    const { page, errors } = await openSample(session.browser, session.site.url, WIDE, 'en');
    const [nodes, wires] = await counts(page);
    await page.locator('.react-flow__node-task .task-card').first().click({ position: { x: 20, y: 12 } });
    await expect.poll(() => selectionStatus(page)).toMatch(/Selected 1 nodes/);
    // A click focuses the node but shows no ring, and leaves a Shift-click free to add another.
    await page.locator('.react-flow__node-task .task-card').nth(1).click({ position: { x: 20, y: 12 }, modifiers: ['Shift'] });
    await expect.poll(() => selectionStatus(page)).toMatch(/Selected 2 nodes/);
    // Control-click takes a selected node out and puts it back; Control pressed alone changes nothing.
    await page.locator('.react-flow__node-task .task-card').nth(1).click({ position: { x: 20, y: 12 }, modifiers: ['Control'] });
    await expect.poll(() => selectionStatus(page)).toMatch(/Selected 1 nodes/);
    await page.keyboard.press('Control');
    await page.locator('.react-flow__node-task .task-card').nth(1).click({ position: { x: 20, y: 12 }, modifiers: ['Control'] });
    await expect.poll(() => selectionStatus(page)).toMatch(/Selected 2 nodes/);

    const wire = await tabTo(page, 'edge');
    await expect.poll(() => selectionStatus(page)).toMatch(/Selected 1 connections/);
    await page.keyboard.press('Delete');
    await expect.poll(() => counts(page)).toEqual([nodes, wires - 1]);
    expect(await page.locator(`.react-flow__edge[data-id="${wire}"]`).count()).toBe(0);

    // Focus on a node (here the group, the first in the graph) selects it alone; Delete then removes it.
    const node = await tabTo(page, 'node');
    await expect.poll(() => selectionStatus(page)).toMatch(/Selected 1 (nodes|groups)$/);
    await page.keyboard.press('Delete');
    await expect.poll(() => page.locator(`.react-flow__node[data-id="${node}"]`).count()).toBe(0);
    expect(errors).toEqual([]);
  });
});
