import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { nodeSize } from '../../src/model/size';
import { frameHandles, taskHandles } from '../../src/canvas/cards/handleGeometry';
import type { GraphNode } from '../../src/model/records';
import { browserSession } from './harness';
import { closeCanvases, dragBy, graphOf, nodeBox, openCanvas, paintedCards, recorded, shown, TEST_PAGES } from './canvasHarness';

const session = browserSession(TEST_PAGES);

afterEach(closeCanvases);

interface PositionChange {
  id: string;
  type: string;
  position?: { x: number; y: number };
  dragging?: boolean;
}

/** The position reported for a node by the last change that ended a drag. */
async function droppedAt(page: Page, id: string): Promise<{ x: number; y: number } | undefined> {
  const batches = (await recorded(page, 'onNodesChange')).map(([changes]) => changes as PositionChange[]);
  const drops = batches.flat().filter((change) => change.id === id && change.type === 'position' && change.dragging === false);
  return drops.at(-1)?.position;
}

describe('canvas in a browser', () => {
  it('draws the sample project without page errors', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=sample');
    const graph = await graphOf(page);
    expect(await page.locator('.react-flow__node').count()).toBe(graph.nodes.length);
    expect(await page.locator('.react-flow__edge').count()).toBe(graph.edges.length);
    expect(await page.locator('section.stage[aria-label="Node canvas"]').count()).toBe(1);
    expect(await page.locator('.zoom-value').textContent()).toBe('104%');
    expect(errors).toEqual([]);
  });

  // At zoom 1 every card is drawn whole; at 0.3 the cards are light: painted,
  // each with a target of its size in the page while the pointer is over it.
  it.each([1, 0.3])('draws every kind of node at its measured size with its handles where the canvas puts them, at zoom %d', async (zoom) => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, `fixture=sizes&zoom=${zoom}`);
    const graph = await graphOf(page);
    const painted = await paintedCards(page);
    const measure = (selector: string) =>
      page.$$eval(
        selector,
        (elements, scale) =>
          elements.map((element) => {
            const node = element as HTMLElement;
            const box = node.getBoundingClientRect();
            // What the canvas library reads when it measures a node's handles.
            const handles = [...node.querySelectorAll<HTMLElement>('.source, .target')].map((handle) => {
              const at = handle.getBoundingClientRect();
              return {
                id: handle.dataset.handleid,
                type: handle.classList.contains('source') ? 'source' : 'target',
                position: handle.dataset.handlepos,
                x: Math.round(((at.left - box.left) / scale) * 100) / 100,
                y: Math.round(((at.top - box.top) / scale) * 100) / 100,
                width: handle.offsetWidth,
                height: handle.offsetHeight,
              };
            });
            return { id: node.dataset.id!, width: node.offsetWidth, height: node.offsetHeight, handles };
          }),
        zoom,
      );
    const drawn = await measure('.react-flow__node');
    for (const card of painted) {
      await page.mouse.move(card.screen.x + card.screen.width / 2, card.screen.y + card.screen.height / 2);
      await page.locator(`.react-flow__node[data-id="${card.id}"] .light-card`).waitFor();
      const [target] = await measure(`.react-flow__node[data-id="${card.id}"]`);
      // The painted card is its target's size.
      expect({ width: card.width, height: card.height }).toEqual({ width: target.width, height: target.height });
      drawn.push(target);
    }
    const hidden = new Set(['hidden']);
    const order = (a: { type?: string; id?: string | null }, b: { type?: string; id?: string | null }) =>
      `${a.type}:${a.id}`.localeCompare(`${b.type}:${b.id}`);
    const expected = graph.nodes
      .filter((node: GraphNode) => !hidden.has(node.id))
      .map((node: GraphNode) => {
        const size = nodeSize(node);
        const handles = node.type === 'task' ? taskHandles(node.data, size) : frameHandles({ collapsed: node.data.collapsed, proxyInputs: [], proxyOutputs: [] }, size);
        return { id: node.id, ...size, handles: handles.sort(order) };
      });
    for (const node of drawn) node.handles.sort(order);
    const byId = (a: { id: string }, b: { id: string }) => a.id.localeCompare(b.id);
    expect(drawn.sort(byId)).toEqual(expected.sort(byId));
    const lightIds = expected.filter((node) => !['dot', 'group', 'folded'].includes(node.id)).map((node) => node.id);
    expect(painted.map((card) => card.id).sort()).toEqual(zoom < 0.5 ? lightIds.sort() : []);
    if (zoom >= 0.5) expect(await page.locator('.light-card').count()).toBe(0);
    // A 10,000 by 10,000 table draws only the cells that fit its card.
    expect(await page.locator('.react-flow__node[data-id="grid"] [role="cell"]').count()).toBeLessThan(200);
    expect(errors).toEqual([]);
  });

  describe.each([1, 2])('dragging at zoom %i', (zoom) => {
    it("snaps to a neighbour's edge and keeps the snap on the drop", async () => {
      const { page, errors } = await openCanvas(session.browser, session.site.url, `fixture=snap&zoom=${zoom}`);
      const box = await nodeBox(page, 'mover');
      // The mover starts at x 250; its left edge is to land 3 screen pixels right of the anchor's right edge (224).
      const by = { x: (224 - 250) * zoom + 3, y: 0 };
      let guides: string[] = [];
      await dragBy(page, { x: box.x + 60, y: box.y + 14 * zoom }, by, 10, async () => {
        guides = await page.$$eval('.drag-alignment-guide', (paths) => paths.map((path) => path.getAttribute('data-axis') ?? ''));
      });
      expect(guides).toContain('y');
      expect(await droppedAt(page, 'mover')).toEqual({ x: 224, y: 120 });
      expect((await graphOf(page)).nodes.find((node) => node.id === 'mover')?.position).toEqual({ x: 224, y: 120 });
      // Alt not held, the dragged ids, no dot dropped on a wire.
      expect(await recorded(page, 'onDragStop')).toEqual([[false, ['mover'], null]]);
      expect(await page.locator('.drag-guides').count()).toBe(0);
      expect(errors).toEqual([]);
    });

    it('keeps the node under the pointer from the first move past the drag threshold', async () => {
      const { page, errors } = await openCanvas(session.browser, session.site.url, `fixture=snap&zoom=${zoom}`);
      const before = await nodeBox(page, 'mover');
      const from = { x: before.x + 60, y: before.y + 14 * zoom };
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      // One quick move, as a flick of the mouse makes it, well past the 3 px threshold.
      await page.mouse.move(from.x + 25, from.y + 40);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const during = await nodeBox(page, 'mover');
      expect(during.x - before.x).toBeCloseTo(25, 1);
      expect(during.y - before.y).toBeCloseTo(40, 1);
      await page.mouse.up();
      expect(await droppedAt(page, 'mover')).toEqual({ x: 250 + 25 / zoom, y: 120 + 40 / zoom });
      expect(await recorded(page, 'onDragStop')).toEqual([[false, ['mover'], null]]);
      expect(errors).toEqual([]);
    });

    it('lands exactly where the pointer put it without a neighbour in reach', async () => {
      const { page, errors } = await openCanvas(session.browser, session.site.url, `fixture=snap&zoom=${zoom}`);
      const box = await nodeBox(page, 'mover');
      await dragBy(page, { x: box.x + 60, y: box.y + 14 * zoom }, { x: 200, y: 150 });
      expect(await droppedAt(page, 'mover')).toEqual({ x: 250 + 200 / zoom, y: 120 + 150 / zoom });
      expect(errors).toEqual([]);
    });
  });

  it('draws a wire in each arrow style with its markers', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=arrows');
    const lanes = await page.$$eval('.react-flow__edge', (edges) =>
      Object.fromEntries(
        edges.map((edge) => [
          edge.getAttribute('data-id'),
          [...edge.querySelectorAll('path.react-flow__edge-path')].map((path) => {
            const marker = (name: string) => {
              const value = path.getAttribute(name);
              if (!value) return false;
              const id = /url\(#(.+)\)/.exec(value)?.[1];
              return id !== undefined && document.getElementById(id)?.tagName === 'marker';
            };
            return [marker('marker-start'), marker('marker-end')];
          }),
        ]),
      ),
    );
    expect(lanes).toEqual({
      'wire-none': [[false, false]],
      'wire-forward': [[false, true]],
      'wire-reverse': [[true, false]],
      'wire-both': [[true, true]],
      'wire-parallel': [
        [false, true],
        [true, false],
      ],
    });
    expect(errors).toEqual([]);
  });

  it('opens the node menu on a right click, and its submenu', async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=sample');
    const box = await nodeBox(page, 'source');
    await page.mouse.click(box.x + 40, box.y + 20, { button: 'right' });
    await shown(page, '.context-menu[aria-label="Node"]');
    expect(await recorded(page, 'onContextMenu')).toEqual([[{ type: 'contextmenu', target: 'source' }]]);
    await page.locator('[data-context-item="arrange"]').click();
    await shown(page, '.context-menu[aria-label="Arrange"]');
    await page.locator('.context-menu[aria-label="Arrange"] [data-context-item="left"]').click();
    expect(await page.locator('.context-menu').count()).toBe(0);
    expect(await recorded(page, 'menu')).toEqual([['left', 'source']]);
    expect(errors).toEqual([]);
  });

  it("reroutes the wires of a collapsed frame's members to the frame", async () => {
    const { page, errors } = await openCanvas(session.browser, session.site.url, 'fixture=collapsed');
    expect(await page.locator('.react-flow__node[data-id="inside-a"]').count()).toBe(0);
    expect(await page.locator('.react-flow__edge[data-id="within"]').count()).toBe(0);
    const frame = page.locator('.react-flow__node[data-id="box"]');
    expect(await frame.locator('[data-handleid="inputs-enter"]').count()).toBe(1);
    expect(await frame.locator('[data-handleid="outputs-leave"]').count()).toBe(1);
    const box = await nodeBox(page, 'box');
    const ends = await page.$$eval('.react-flow__edge[data-id="enter"] path.react-flow__edge-path, .react-flow__edge[data-id="leave"] path.react-flow__edge-path', (paths) =>
      (paths as SVGPathElement[]).map((path) => {
        const matrix = path.getScreenCTM()!;
        const at = (length: number) => {
          const point = path.getPointAtLength(length);
          return { x: matrix.a * point.x + matrix.c * point.y + matrix.e, y: matrix.b * point.x + matrix.d * point.y + matrix.f };
        };
        return { start: at(0), end: at(path.getTotalLength()) };
      }),
    );
    const [enter, leave] = ends;
    const middle = box.y + box.height / 2;
    expect(Math.abs(enter.end.x - box.x)).toBeLessThan(8);
    expect(Math.abs(enter.end.y - middle)).toBeLessThan(2);
    expect(Math.abs(leave.start.x - (box.x + box.width))).toBeLessThan(8);
    expect(Math.abs(leave.start.y - middle)).toBeLessThan(2);
    expect(errors).toEqual([]);
  });
});
