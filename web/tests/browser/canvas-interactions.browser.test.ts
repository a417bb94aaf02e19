import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { browserSession } from './harness';
import { PAINT_AT_REST } from '../../src/canvas/view/minimapGeometry';
import { closeCanvases, dragBy, graphOf, nodeBox, openCanvas, paintedCards, paintedWire, pixelsAt, recorded, screenshotColours, shown, TEST_PAGES, whenRecorded } from './canvasHarness';

const session = browserSession(TEST_PAGES);

afterEach(closeCanvases);

async function centreOf(page: Page, selector: string): Promise<{ x: number; y: number }> {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not drawn`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** The window point halfway along a drawn wire. */
function wireMiddle(page: Page, wireId: string): Promise<{ x: number; y: number }> {
  return page.$eval(`.react-flow__edge[data-id="${wireId}"] path.react-flow__edge-path`, (element) => {
    const path = element as SVGPathElement;
    const point = path.getPointAtLength(path.getTotalLength() / 2);
    const matrix = path.getScreenCTM()!;
    return { x: matrix.a * point.x + matrix.c * point.y + matrix.e, y: matrix.b * point.x + matrix.d * point.y + matrix.f };
  });
}

async function selectChanges(page: Page): Promise<{ type: string }[]> {
  return (await recorded(page, 'onNodesChange')).flatMap(([changes]) => changes as { type: string }[]).filter((change) => change.type === 'select');
}

const handle = (nodeId: string, handleId: string) => `.react-flow__node[data-id="${nodeId}"] .react-flow__handle[data-handleid="${handleId}"]`;

describe('canvas interactions in a browser', () => {
  it('connects two ports by clicking them, and Escape cancels a pending connection', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    await page.locator(handle('a', 'out')).click();
    await shown(page, '.connect-hint');
    expect(await page.locator('.connect-hint').textContent()).toBe('Select an input port');
    await page.keyboard.press('Escape');
    expect(await page.locator('.connect-hint').count()).toBe(0);

    await page.locator(handle('c', 'in')).click();
    expect(await page.locator('.connect-hint').textContent()).toBe('Select an output port');
    await page.locator(handle('a', 'out')).click();
    expect(await page.locator('.connect-hint').count()).toBe(0);
    expect(await recorded(page, 'onConnect')).toEqual([[{ source: 'a', sourceHandle: 'out', target: 'c', targetHandle: 'in' }]]);
    expect((await graphOf(page)).edges.map((wire) => wire.id)).toEqual(['w', 'new-1']);
    expect(errors).toEqual([]);
  });

  it('refuses a click-connection that repeats an existing wire', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    await page.locator(handle('a', 'out')).click();
    await page.locator(handle('b', 'in')).click();
    expect(await recorded(page, 'onConnect')).toEqual([]);
    expect(errors).toEqual([]);
  });

  it('highlights the wire under a dragged dot and reports the drop on it', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const dot = await centreOf(page, '.react-flow__node[data-id="loose"]');
    const target = await wireMiddle(page, 'w');
    let highlighted = false;
    await dragBy(page, dot, { x: target.x - dot.x, y: target.y - dot.y }, 12, async () => {
      highlighted = (await page.locator('.react-flow__edge[data-id="w"].wire-dot-target').count()) === 1;
    });
    expect(highlighted).toBe(true);
    expect(await recorded(page, 'onDragStop')).toEqual([[false, ['loose'], { dotId: 'loose', wireId: 'w' }]]);
    expect(await page.locator('.wire-dot-target').count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it('selects the wires a rectangle crosses, and none when it touches a node', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const middle = await wireMiddle(page, 'w');
    await dragBy(page, { x: middle.x - 20, y: middle.y - 40 }, { x: 40, y: 70 });
    expect(await recorded(page, 'onSelectWires')).toEqual([[['w']]]);

    const a = await nodeBox(page, 'a');
    await dragBy(page, { x: middle.x, y: middle.y - 40 }, { x: a.x + a.width - 10 - middle.x, y: 70 });
    expect(await recorded(page, 'onSelectWires')).toHaveLength(1);
    expect(errors).toEqual([]);
  });

  it('shows what a hovered wire joins until the pointer is pressed', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const middle = await wireMiddle(page, 'w');
    await page.mouse.move(middle.x - 3, middle.y);
    await page.mouse.move(middle.x, middle.y);
    await shown(page, '.wire-tooltip');
    expect(await page.locator('.wire-tooltip').textContent()).toContain('Output');
    await page.mouse.down();
    expect(await page.locator('.wire-tooltip').count()).toBe(0);
    await page.mouse.up();
    expect(errors).toEqual([]);
  });

  it('reports a double-click on a wire with its window point, and one on a node', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const middle = await wireMiddle(page, 'w');
    await page.mouse.dblclick(middle.x, middle.y);
    const [[wireId, point]] = (await recorded(page, 'onInsertDot')) as [[string, { x: number; y: number }]];
    expect(wireId).toBe('w');
    expect(point).toEqual({ x: Math.round(middle.x), y: Math.round(middle.y) });
    const c = await nodeBox(page, 'c');
    await page.mouse.dblclick(c.x + 60, c.y + 20);
    expect(await recorded(page, 'onInspect')).toEqual([['c']]);
    expect(errors).toEqual([]);
  });

  it('pans with the hand tool and reports the viewport at the end', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    await page.locator('button[aria-label="Pan"]').click();
    expect(await recorded(page, 'onTool')).toEqual([['hand']]);
    expect(await page.locator('section.stage.tool-hand').count()).toBe(1);
    await dragBy(page, { x: 900, y: 600 }, { x: -100, y: -50 });
    const reports = (await whenRecorded(page, 'onViewport')) as [{ x: number; y: number; zoom: number }][];
    expect(reports.at(-1)?.[0]).toEqual({ x: 40 - 100, y: 80 - 50, zoom: 1 });
    // The pan's hold on the pointer ends with it: a click reaches the card under it.
    const a = await nodeBox(page, 'a');
    await page.mouse.click(a.x + 60, a.y + 20);
    expect(await selectChanges(page)).toEqual([{ type: 'select', id: 'a', selected: true }]);
    expect(errors).toEqual([]);
  });

  it('pans with the middle button from over a card, holding the pointer only once it moves, without selecting the card, and a click then does', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const c = await nodeBox(page, 'c');
    const holdsPointer = () => page.evaluate(() => document.querySelector('section.stage')!.hasPointerCapture(1));
    await page.mouse.move(c.x + 60, c.y + 20);
    await page.mouse.down({ button: 'middle' });
    // Held only once the pan moves: a press that stays put may be a paste into a field.
    expect(await holdsPointer()).toBe(false);
    await page.mouse.move(c.x + 60 - 100, c.y + 20 - 50, { steps: 12 });
    expect(await holdsPointer()).toBe(true);
    await page.mouse.up({ button: 'middle' });
    expect(await holdsPointer()).toBe(false);
    const reports = (await whenRecorded(page, 'onViewport')) as [{ x: number; y: number; zoom: number }][];
    expect(reports.at(-1)?.[0]).toEqual({ x: 40 - 100, y: 80 - 50, zoom: 1 });
    expect(await selectChanges(page)).toEqual([]);
    const moved = await nodeBox(page, 'c');
    expect({ x: moved.x - c.x, y: moved.y - c.y }).toEqual({ x: -100, y: -50 });
    await page.mouse.click(moved.x + 60, moved.y + 20);
    expect(await selectChanges(page)).toEqual([{ type: 'select', id: 'c', selected: true }]);
    expect(errors).toEqual([]);
  });

  it('reports the toolbar buttons, and leaves disabled ones alone', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const buttons: [string, string, unknown[]][] = [
      ['Pan', 'onTool', ['hand']],
      ['Select', 'onTool', ['pointer']],
      ['Create group', 'onAddGroup', []],
      ['Search canvas nodes', 'onSearch', []],
      ['Hide properties panel', 'onToggleInspector', []],
      ['Full screen', 'onFocus', []],
    ];
    for (const [label, callback, args] of buttons) {
      await page.locator(`.canvas-top-tools button[aria-label="${label}"]`).click();
      expect((await recorded(page, callback)).at(-1), label).toEqual(args);
    }
    for (const label of ['Undo', 'Redo', 'Pack into node', 'Delete selection', 'Focus selection']) {
      expect(await page.locator(`button[aria-label="${label}"]`).isDisabled(), label).toBe(true);
    }
    expect(await page.locator('.drawer-cluster').isVisible()).toBe(false);

    await page.locator('button[aria-label="New connection arrow style"]').click();
    await page.locator('[role="menuitemradio"]', { hasText: 'Double-headed' }).click();
    expect(await recorded(page, 'onWireArrow')).toEqual([['both']]);
    expect(errors).toEqual([]);
  });

  it('zooms with the view controls', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    await page.locator('button[aria-label="Zoom in"]').click();
    await page.waitForFunction(() => document.querySelector('.zoom-value')?.textContent === '120%');
    await page.locator('.zoom-value').click();
    await page.waitForFunction(() => document.querySelector('.zoom-value')?.textContent === '100%');
    expect(errors).toEqual([]);
  });

  it('reports a drag of the box around a selection like a node drag', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=snap');
    const anchor = await nodeBox(page, 'anchor');
    const mover = await nodeBox(page, 'mover');
    await dragBy(page, { x: anchor.x - 20, y: anchor.y - 20 }, { x: mover.x + mover.width + 20 - anchor.x, y: mover.y + mover.height + 20 - anchor.y });
    await shown(page, '.react-flow__nodesselection-rect');
    const box = (await page.locator('.react-flow__nodesselection-rect').boundingBox())!;
    await dragBy(page, { x: box.x + 30, y: box.y + 30 }, { x: 100, y: 40 });
    expect(await recorded(page, 'onDragStart')).toEqual([[false]]);
    const [[, ids]] = (await recorded(page, 'onDragStop')) as [[boolean, string[]]];
    expect(ids.sort()).toEqual(['anchor', 'mover']);
    const positions = Object.fromEntries((await graphOf(page)).nodes.map((node) => [node.id, node.position]));
    expect(positions).toEqual({ anchor: { x: 100, y: 40 }, mover: { x: 350, y: 160 } });
    expect(errors).toEqual([]);
  });

  it('pans by dragging in the minimap and zooms by its wheel', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const centre = await centreOf(page, '.canvas-minimap-svg');
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.down();
    await page.mouse.move(centre.x + 10, centre.y + 5, { steps: 4 });
    await page.mouse.up();
    const panned = await page.evaluate(() => window.__canvas.viewport()!);
    expect(panned.zoom).toBe(1);
    expect(panned.x).toBeLessThan(40);
    expect(panned.y).toBeLessThan(80);
    await page.mouse.wheel(0, -200);
    await page.waitForFunction(() => window.__canvas.viewport()!.zoom > 1);
    expect(errors).toEqual([]);
  });

  it('repaints the minimap around a moved node as a whole repaint paints it', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const minimapPixels = () =>
      page.evaluate(() => {
        const bitmap = document.querySelector<HTMLCanvasElement>('canvas.canvas-minimap-nodes')!;
        return [...bitmap.getContext('2d')!.getImageData(0, 0, bitmap.width, bitmap.height).data];
      });
    const before = await minimapPixels();
    const c = await nodeBox(page, 'c');
    await dragBy(page, { x: c.x + 60, y: c.y + 20 }, { x: 40, y: 30 });
    await expect.poll(async () => (await minimapPixels()).some((value, index) => value !== before[index])).toBe(true);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
    const inParts = await minimapPixels();
    // Another pane size shows another area, painted whole; the old size paints the old area whole again.
    const size = page.viewportSize()!;
    await page.setViewportSize({ width: size.width - 200, height: size.height });
    await expect.poll(async () => (await minimapPixels()).some((value, index) => value !== inParts[index])).toBe(true);
    await page.setViewportSize(size);
    await expect.poll(async () => (await minimapPixels()).every((value, index) => Math.abs(value - inParts[index]) <= 32)).toBe(true);
    expect(errors).toEqual([]);
  });

  it('moves the minimap bitmap with a moving shown area as painting it again paints it', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
    const panel = (await page.locator('.canvas-minimap').boundingBox())!;
    const minimapShot = () => screenshotColours(page, panel);
    /** The share of channels that differ by more than a smoothed edge does. */
    const differing = (a: number[], b: number[]) => a.filter((value, index) => Math.abs(value - b[index]) > 64).length / a.length;
    const placed = () => page.$eval('canvas.canvas-minimap-nodes', (canvas) => (canvas as HTMLCanvasElement).style.transform);
    // The painting at rest is held back until the moved bitmap is looked at, however slow the machine.
    await page.evaluate((rest) => {
      const later = window.setTimeout;
      const held: (() => void)[] = [];
      const hold = (task: () => void, delay?: number) => (delay === rest ? held.push(task) && 0 : later(task, delay));
      Object.assign(window, { setTimeout: hold, paintHeld: () => held.splice(0).forEach((task) => task()) });
    }, PAINT_AT_REST);
    const before = await minimapShot();
    // Views that reach beyond the nodes move the shown area and shrink what it shows.
    for (const viewport of [{ x: -900, y: -300, zoom: 1 }, { x: 600, y: 500, zoom: 0.5 }]) {
      await page.evaluate((wanted) => window.__canvas.setViewport(wanted), viewport);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      expect(await placed()).not.toBe('');
      const moved = await minimapShot();
      await page.evaluate(() => (window as unknown as { paintHeld(): void }).paintHeld());
      await expect.poll(placed).toBe('');
      const painted = await minimapShot();
      expect(differing(painted, before)).toBeGreaterThan(0.02);
      expect(differing(moved, painted)).toBeLessThan(0.005);
    }
    expect(errors).toEqual([]);
  });

  it('paints a rested minimap a box at a time between frames as painting it in one go paints it', async () => {
    /** The bitmap painted at rest after a move to a view beyond the nodes, and the idle slices it took. */
    const rested = async (sliced: boolean) => {
      const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect');
      await page.evaluate(
        ({ noTimeLeft, rest }) => {
          const slices = { count: 0 };
          const idle = window.requestIdleCallback.bind(window);
          // The painting at rest is held back until the moved bitmap is looked at, however slow the machine.
          const later = window.setTimeout;
          const held: (() => void)[] = [];
          const hold = (task: () => void, delay?: number) => (delay === rest ? held.push(task) && 0 : later(task, delay));
          const paintHeld = () => {
            slices.count = 0;
            held.splice(0).forEach((task) => task());
          };
          Object.assign(window, { setTimeout: hold, slices, paintHeld });
          // Sliced, no idle time is left after any box.
          window.requestIdleCallback = (run, options) =>
            noTimeLeft
              ? later(() => {
                  slices.count += 1;
                  run({ didTimeout: false, timeRemaining: () => 0 });
                }, 0)
              : idle((deadline) => {
                  slices.count += 1;
                  run(deadline);
                }, options);
        },
        { noTimeLeft: sliced, rest: PAINT_AT_REST },
      );
      const placed = () => page.$eval('canvas.canvas-minimap-nodes', (canvas) => (canvas as HTMLCanvasElement).style.transform);
      await page.evaluate(() => window.__canvas.setViewport({ x: 40, y: 80, zoom: 0.5 }));
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      expect(await placed()).not.toBe('');
      await page.evaluate(() => (window as unknown as { paintHeld(): void }).paintHeld());
      await expect.poll(placed).toBe('');
      const pixels = await page.evaluate(() => {
        const bitmap = document.querySelector<HTMLCanvasElement>('canvas.canvas-minimap-nodes')!;
        return [...bitmap.getContext('2d')!.getImageData(0, 0, bitmap.width, bitmap.height).data];
      });
      const slices = await page.evaluate(() => (window as unknown as { slices: { count: number } }).slices.count);
      const boxes = (await graphOf(page)).nodes.length;
      expect(errors).toEqual([]);
      return { pixels, slices, boxes };
    };
    const inOneGo = await rested(false);
    const inSlices = await rested(true);
    expect(inSlices.slices).toBeGreaterThanOrEqual(inSlices.boxes);
    expect(inSlices.pixels).toEqual(inOneGo.pixels);
    expect(inSlices.pixels.some((value) => value !== 0)).toBe(true);
  });

  it('lets taps toggle the selection in the compact layout with the pointer tool', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=connect&compact=1');
    expect(await page.locator('button[aria-label="Tap to multi-select"]').count()).toBe(1);
    const a = await nodeBox(page, 'a');
    await page.mouse.click(a.x + 60, a.y + 20);
    await page.mouse.click(900, 600);
    expect(await recorded(page, 'onMobileSelect')).toEqual([['a']]);
    expect(await recorded(page, 'onClearSelection')).toEqual([[]]);
    expect(await selectChanges(page)).toEqual([]);
    expect(errors).toEqual([]);
  });
});

// Drawn whole, the canvas library holds only the nodes around the view: what
// lies far away must still be drawn and selected as if it held them all.
describe('canvas interactions with nodes far outside the view', () => {
  const selectedNodes = async (page: Page) => (await graphOf(page)).nodes.filter((node) => node.selected).map((node) => node.id);
  const viewAt = (page: Page, x: number, y: number) => page.evaluate(([vx, vy]) => window.__canvas.setViewport({ x: vx, y: vy, zoom: 1 }), [x, y]);

  it('draws a wire to a far node, and the far nodes once the view reaches them', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=far');
    await shown(page, '.react-flow__edge[data-id="w"]');
    expect(await page.locator('.react-flow__node[data-id="c"]').count()).toBe(0);
    await viewAt(page, -5900, -2950);
    await shown(page, '.react-flow__node[data-id="c"]');
    await viewAt(page, -5900, -320);
    await shown(page, '.react-flow__node[data-id="b"]');
    await shown(page, '.react-flow__edge[data-id="w"]');
    expect(errors).toEqual([]);
  });

  it('draws the cards a pan brings into view empty at first, then whole, with their wires', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=grid&count=500&zoom=1');
    await shown(page, '.react-flow__node-task .task-title');
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __filling: string[] }).__filling = seen;
      new MutationObserver((records) => {
        for (const record of records)
          for (const added of record.addedNodes) if (added instanceof Element && added.querySelector('.filling-card')) seen.push(added.getAttribute('data-id') ?? '');
      }).observe(document.querySelector('.react-flow__nodes')!, { childList: true, subtree: true });
    });
    const from = await centreOf(page, '.react-flow__pane');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(from.x - 700, from.y - 400, { steps: 20 });
    await page.mouse.up({ button: 'middle' });
    await page.waitForFunction(() => document.querySelector('.filling-card') === null);

    expect((await page.evaluate(() => (window as unknown as { __filling: string[] }).__filling)).length).toBeGreaterThan(0);
    const drawn = await page.$$eval('.react-flow__node-task', (cards) => cards.map((card) => [card.getAttribute('data-id'), card.querySelector('.task-title') !== null] as const));
    expect(drawn.filter(([, whole]) => !whole)).toEqual([]);
    const ids = new Set(drawn.map(([id]) => id));
    const between = (await graphOf(page)).edges.filter((wire) => ids.has(wire.source) && ids.has(wire.target)).map((wire) => wire.id);
    expect(between.length).toBeGreaterThan(0);
    const wires = await page.$$eval('.react-flow__edge', (edges) => edges.map((edge) => edge.getAttribute('data-id')));
    expect(between.filter((id) => !wires.includes(id))).toEqual([]);
    expect(errors).toEqual([]);
  });

  it('holds the nodes it held through a zoom in, and lets the far ones go once the view rests', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=grid&count=500&zoom=1');
    await shown(page, '.react-flow__node-task .task-title');
    // The cards a view reveals enter a few per frame: what is held is read once three frames add none.
    const before = await page.evaluate(
      () =>
        new Promise<number>((done) => {
          let last = -1;
          let still = 0;
          const look = () => {
            const count = window.__canvas.held();
            still = count === last ? still + 1 : 0;
            last = count;
            if (still === 3) done(count);
            else requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        }),
    );
    // Zoomed in 3 times about the middle, over a second; what is held is read at every frame on the way.
    const held = await page.evaluate(async () => {
      const start = window.__canvas.viewport()!;
      const pane = document.querySelector('.react-flow')!.getBoundingClientRect();
      const [midX, midY] = [pane.width / 2, pane.height / 2];
      const seen: number[] = [];
      let moving = true;
      const watch = () => {
        const zoom = window.__canvas.viewport()!.zoom;
        if (zoom > start.zoom && zoom < 3) seen.push(window.__canvas.held());
        if (moving) requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
      await window.__canvas.setViewport({ x: midX - (midX - start.x) * 3, y: midY - (midY - start.y) * 3, zoom: 3 }, 1000);
      moving = false;
      return seen;
    });
    expect(held.length).toBeGreaterThan(0);
    expect(new Set(held)).toEqual(new Set([before]));
    await page.waitForFunction((count) => window.__canvas.held() < count, before);
    expect(errors).toEqual([]);
  });

  it('unselects a selected node far away when a click selects another', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=far');
    await viewAt(page, -5900, -2950);
    await shown(page, '.react-flow__node[data-id="c"]');
    await page.locator('.react-flow__node[data-id="c"] .task-title').click();
    await page.waitForFunction(() => window.__canvas.graph().nodes.some((node) => node.id === 'c' && node.selected));
    await viewAt(page, 40, 80);
    await shown(page, '.react-flow__node[data-id="a"]');
    await page.locator('.react-flow__node[data-id="a"] .task-title').click();
    await page.waitForFunction(() => window.__canvas.graph().nodes.some((node) => node.id === 'a' && node.selected));
    expect(await selectedNodes(page)).toEqual(['a']);
    expect(errors).toEqual([]);
  });
});

// Below the light-card zoom the cards and wires are painted into one bitmap:
// what the pointer does with them must not change.
describe('canvas interactions zoomed out, where cards and wires are painted', () => {
  const ZOOMED_OUT = 'fixture=connect&zoom=0.4';

  /** The window pixel nearest the middle of a painted wire. */
  async function wireMiddle(page: Page, id: string): Promise<{ x: number; y: number }> {
    const wire = await paintedWire(page, id);
    if (!wire) throw new Error(`wire ${id} is not painted`);
    return { x: Math.round(wire.middle.x), y: Math.round(wire.middle.y) };
  }

  async function cardBox(page: Page, id: string) {
    const card = (await paintedCards(page)).find((candidate) => candidate.id === id);
    if (!card) throw new Error(`card ${id} is not painted`);
    return card.screen;
  }

  const selectedWires = async (page: Page) => (await graphOf(page)).edges.filter((wire) => wire.selected).map((wire) => wire.id);
  const selectedNodes = async (page: Page) => (await graphOf(page)).nodes.filter((node) => node.selected).map((node) => node.id).sort();

  it('paints the cards and the wire, and keeps them out of the page', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    expect((await paintedCards(page)).map((card) => card.id).sort()).toEqual(['a', 'b', 'c']);
    expect(await paintedWire(page, 'w')).toBeDefined();
    expect(await page.locator('.react-flow__edge').count()).toBe(0);
    // The dot is drawn by the page, as at any zoom.
    expect(await page.locator('.react-flow__node').evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-id')))).toEqual(['loose']);
    expect(errors).toEqual([]);
  });

  it("paints a card in the colours the stylesheet gives the card's box and heading", async () => {
    // Where the whole card shows neither text nor ports: towards the end of its heading and at the foot of its box.
    const spots = async (page: Page) => {
      const box = (await cardBox(page, 'c')) ?? (await nodeBox(page, 'c'));
      const scale = box.width / 224;
      return [
        { x: box.x + box.width * 0.7, y: box.y + 4 * scale },
        { x: box.x + box.width * 0.7, y: box.y + box.height - 8 * scale },
      ];
    };
    const light = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    const painted = await pixelsAt(light.page, await spots(light.page));
    const whole = await openCanvas(session.browser, session.site.url, 'fixture=connect&zoom=0.6');
    const card = await nodeBox(whole.page, 'c');
    const scale = card.width / 224;
    const drawn = await pixelsAt(whole.page, [
      { x: card.x + card.width * 0.7, y: card.y + 4 * scale },
      { x: card.x + card.width * 0.7, y: card.y + card.height - 8 * scale },
    ]);
    for (const [index, colour] of painted.entries()) {
      for (const [channel, value] of colour.entries()) expect(Math.abs(value - drawn[index][channel])).toBeLessThanOrEqual(2);
    }
    expect([...light.errors, ...whole.errors]).toEqual([]);
  });

  it('selects a painted wire by a click, toggles it with Control, and a click on the pane clears it', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    const middle = await wireMiddle(page, 'w');
    await page.mouse.click(middle.x, middle.y);
    expect(await selectedWires(page)).toEqual(['w']);
    await page.waitForFunction(() => (document.querySelector('canvas.light-layer') as unknown as { scene: { wires: { selected: boolean }[] } }).scene.wires[0].selected);
    await page.keyboard.down('Control');
    await page.mouse.click(middle.x, middle.y);
    await page.keyboard.up('Control');
    expect(await selectedWires(page)).toEqual([]);
    await page.mouse.click(middle.x, middle.y);
    // Selecting a card leaves the wire, as it would a drawn wire.
    const a = await cardBox(page, 'a');
    await page.mouse.click(a.x + a.width / 2, a.y + a.height / 2);
    expect(await selectedWires(page)).toEqual([]);
    expect(await selectedNodes(page)).toEqual(['a']);
    await page.mouse.click(middle.x, middle.y);
    expect(await selectedNodes(page)).toEqual([]);
    await page.mouse.click(900, 600);
    expect(await selectedWires(page)).toEqual([]);
    expect(errors).toEqual([]);
  });

  it('shows what a hovered painted wire joins, and a press on it neither pans nor starts a rectangle', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    const middle = await wireMiddle(page, 'w');
    await page.mouse.move(middle.x - 3, middle.y);
    await page.mouse.move(middle.x, middle.y);
    await shown(page, '.wire-tooltip');
    expect(await page.locator('.wire-tooltip').textContent()).toContain('Output');
    expect(await page.locator('section.stage.over-light-wire').count()).toBe(1);
    await page.mouse.down();
    expect(await page.locator('.wire-tooltip').count()).toBe(0);
    await page.mouse.move(middle.x + 60, middle.y + 50, { steps: 6 });
    expect(await page.locator('.react-flow__selection').count()).toBe(0);
    await page.mouse.up();
    await page.mouse.move(middle.x, middle.y + 300);
    expect(await page.locator('section.stage.over-light-wire').count()).toBe(0);
    expect(await recorded(page, 'onSelectWires')).toEqual([]);
    expect(await page.evaluate(() => window.__canvas.viewport())).toEqual({ x: 40, y: 80, zoom: 0.4 });
    expect(errors).toEqual([]);
  });

  it('reports a double-click on a painted wire with its window point', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    const middle = await wireMiddle(page, 'w');
    await page.mouse.dblclick(middle.x, middle.y);
    const [[wireId, point]] = (await recorded(page, 'onInsertDot')) as [[string, { x: number; y: number }]];
    expect(wireId).toBe('w');
    expect(point).toEqual(middle);
    expect(errors).toEqual([]);
  });

  it('selects, drags, renames and inspects a painted card', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    const c = await cardBox(page, 'c');
    const centre = { x: Math.round(c.x + c.width / 2), y: Math.round(c.y + c.height / 2) };
    await page.mouse.click(centre.x, centre.y);
    expect(await selectedNodes(page)).toEqual(['c']);
    await page.waitForFunction(() => (document.querySelector('canvas.light-layer') as unknown as { scene: { cards: Map<string, { selected: boolean }> } }).scene.cards.get('c')?.selected);

    await dragBy(page, centre, { x: 40, y: 20 });
    const [[, ids]] = (await recorded(page, 'onDragStop')) as [[boolean, string[]]];
    expect(ids).toEqual(['c']);
    const moved = (await graphOf(page)).nodes.find((node) => node.id === 'c')!.position;
    expect(moved).toEqual({ x: 500 + 40 / 0.4, y: 220 + 20 / 0.4 });
    const after = await cardBox(page, 'c');
    expect({ x: after.x - c.x, y: after.y - c.y }).toEqual({ x: 40, y: 20 });

    // Its title: a double-click edits it in the whole card; below the title, the card is inspected.
    const title = (await page.locator('.react-flow__node[data-id="c"] .light-title').boundingBox())!;
    await page.mouse.dblclick(title.x + 2, title.y + title.height / 2);
    const editor = page.getByLabel('Edit node name', { exact: true });
    await editor.waitFor();
    expect(await page.locator('.react-flow__node[data-id="c"] .task-card:not(.light-card)').count()).toBe(1);
    await editor.fill('Renamed');
    await editor.press('Enter');
    expect((await recorded(page, 'onTaskUpdate')).at(-1)).toEqual(['c', { title: 'Renamed' }]);
    await page.mouse.dblclick(after.x + after.width / 2, after.y + after.height - 5);
    expect(await recorded(page, 'onInspect')).toEqual([['c']]);
    expect(errors).toEqual([]);
  });

  it('repaints only around a changed selection, leaving the bitmap as a whole repaint draws it', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    // The bitmaps stay in the page: carrying millions of channel values over the
    // protocol takes minutes on a busy machine.
    const keepLayerPixels = (name: string) =>
      page.evaluate((key) => {
        const layer = document.querySelector<HTMLCanvasElement>('canvas.light-layer')!;
        const data = layer.getContext('2d')!.getImageData(0, 0, layer.width, layer.height).data;
        (window as unknown as Record<string, Uint8ClampedArray>)[key] = data;
        return data.length;
      }, name);
    const selectedCard = (id: string) =>
      page.waitForFunction(
        (wanted) => (document.querySelector('canvas.light-layer') as unknown as { scene: { cards: Map<string, { selected: boolean }> } }).scene.cards.get(wanted)?.selected,
        id,
      );
    for (const id of ['c', 'a']) {
      const box = await cardBox(page, id);
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await selectedCard(id);
    }
    const inPartsLength = await keepLayerPixels('__inParts');
    // A new size paints the whole bitmap; the old size then paints it whole again.
    const layerWidth = () => page.evaluate(() => document.querySelector<HTMLCanvasElement>('canvas.light-layer')!.width);
    const width = await layerWidth();
    const size = page.viewportSize()!;
    await page.setViewportSize({ width: size.width - 40, height: size.height });
    await expect.poll(layerWidth).not.toBe(width);
    await page.setViewportSize(size);
    await expect.poll(layerWidth).toBe(width);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await keepLayerPixels('__whole')).toBe(inPartsLength);
    // Edges smoothed where a rounded corner meets the repainted place may differ slightly.
    const differing = await page.evaluate(() => {
      const kept = window as unknown as Record<string, Uint8ClampedArray>;
      const whole = kept.__whole;
      const inParts = kept.__inParts;
      let count = 0;
      for (let index = 0; index < whole.length; index += 1) if (Math.abs(whole[index] - inParts[index]) > 32) count += 1;
      return count;
    });
    expect(differing).toBe(0);
    expect(errors).toEqual([]);
  });

  it('selects with a rectangle the painted cards it touches and their wires, and shows the box around them', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    const a = await cardBox(page, 'a');
    const b = await cardBox(page, 'b');
    await dragBy(page, { x: a.x - 10, y: a.y - 10 }, { x: b.x + 20 - a.x, y: a.y + 30 - a.y });
    expect(await selectedNodes(page)).toEqual(['a', 'b']);
    expect(await selectedWires(page)).toEqual(['w']);
    await shown(page, '.react-flow__nodesselection-rect');
    await page.mouse.click(900, 600);
    expect(await selectedNodes(page)).toEqual([]);
    // A rectangle over the wire alone selects the wire.
    const middle = await wireMiddle(page, 'w');
    await dragBy(page, { x: middle.x - 5, y: middle.y - 12 }, { x: 10, y: 24 });
    expect(await recorded(page, 'onSelectWires')).toEqual([[['w']]]);
    expect(errors).toEqual([]);
  });

  it('highlights the painted wire under a dragged dot and reports the drop on it', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, ZOOMED_OUT);
    const dot = await centreOf(page, '.react-flow__node[data-id="loose"]');
    const target = await wireMiddle(page, 'w');
    let highlighted = false;
    await dragBy(page, dot, { x: target.x - dot.x, y: target.y - dot.y }, 12, async () => {
      highlighted = (await paintedWire(page, 'w'))?.dropTarget === true;
    });
    expect(highlighted).toBe(true);
    expect(await recorded(page, 'onDragStop')).toEqual([[false, ['loose'], { dotId: 'loose', wireId: 'w' }]]);
    expect((await paintedWire(page, 'w'))?.dropTarget).toBe(false);
    expect(errors).toEqual([]);
  });
});
