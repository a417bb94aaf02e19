// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasSnapshot } from './capture';
import type { RenderProgress } from './render';
import { capturePictures } from './pictureWait';
import type { ExportSize } from './size';

interface Seen {
  container: HTMLElement;
  options: Record<string, unknown>;
  nodes: { id?: string; left: string; top: string }[];
  scrollTop: number;
  wireSource: string;
  images: string[];
  /** Which of the page's parts the rasteriser is told to leave out of its copy. */
  left: Record<string, boolean>;
}

function leftOut(ignore: (element: Element) => boolean, container: HTMLElement): Record<string, boolean> {
  const editor = document.body.querySelector(':scope > main')!;
  return {
    editor: ignore(editor),
    editorImage: ignore(editor.querySelector('img')!),
    head: ignore(document.head),
    style: ignore(document.head.querySelector('style')!),
    body: ignore(document.body),
    container: ignore(container),
    copy: ignore(container.querySelector('.react-flow__node')!),
  };
}

const rasterise = vi.hoisted(() => vi.fn<(container: HTMLElement, options: Record<string, unknown>) => Promise<unknown>>());
vi.mock('html2canvas-pro', () => ({ default: rasterise }));

const { PASS_SIZE, renderCanvasPng } = await import('./render');

let blob: Blob | null;
let seen: Seen | undefined;
const revoked: string[] = [];

beforeEach(() => {
  document.head.innerHTML = '<style>.stage {}</style>';
  document.body.innerHTML = '<main><img src="https://images.example/slow.png"></main>';
  blob = new Blob(['png'], { type: 'image/png' });
  seen = undefined;
  revoked.length = 0;
  HTMLImageElement.prototype.decode = () => Promise.resolve();
  HTMLCanvasElement.prototype.toBlob = function toBlob(callback: BlobCallback) {
    callback(blob);
  };
  URL.createObjectURL = () => 'blob:inline-1';
  URL.revokeObjectURL = (url: string) => void revoked.push(url);
  rasterise.mockReset().mockImplementation(async (container, options) => {
    seen = {
      container,
      options,
      nodes: [...container.querySelectorAll<HTMLElement>(':scope > .react-flow__node')].map((node) => ({
        id: node.dataset.id,
        left: node.style.left,
        top: node.style.top,
      })),
      scrollTop: container.querySelector<HTMLElement>('.table-grid')?.scrollTop ?? -1,
      wireSource: decodeURIComponent(container.querySelector<HTMLImageElement>(':scope > img')!.src),
      images: [...container.querySelectorAll('.image-node-body img')].map((image) => image.getAttribute('src')!),
      left: leftOut(options.ignoreElements as (element: Element) => boolean, container),
    };
    return options.canvas;
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

function snapshot(): CanvasSnapshot {
  const node = (id: string, inner = '') => {
    const element = document.createElement('div');
    element.className = 'react-flow__node';
    element.dataset.id = id;
    element.innerHTML = inner;
    return element;
  };
  const wires = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  wires.innerHTML = '<path d="M 0 0 L 10 10"></path>';
  return {
    bounds: { x: -16, y: -26, width: 500, height: 300 },
    nodes: [
      { element: node('frame'), x: 0, y: -10, scroll: [] },
      {
        element: node('task', '<div class="table-grid" style="height: 10px; overflow: auto"></div><div class="image-node-body"><img data-picture="shown" src="blob:card-1"></div>'),
        x: 120,
        y: 40,
        scroll: [{ x: 0, y: 35 }],
        // The card's own picture, shown again under an address of the copy's own.
        pictures: [{ blob: new Blob(['png'], { type: 'image/png' }) }],
      },
    ],
    wires,
    background: 'rgb(17, 21, 30)',
  };
}

// Scale 2 with 40 and 30 pixel margins: 20 and 15 flow units around the bounds.
const SIZE: ExportSize = { width: 1080, height: 660, scale: 2, marginX: 40, marginY: 30 };

describe('renderCanvasPng', () => {
  it('lays the copies out off-screen at the planned size and rasterises them at its scale', async () => {
    await expect(renderCanvasPng(snapshot(), SIZE)).resolves.toBe(blob);
    const { container, options, nodes, wireSource, images } = seen!;
    expect(container.className).toBe('stage react-flow dark');
    expect(container.style).toMatchObject({ position: 'fixed', left: '-550px', width: '540px', height: '330px' });
    // The page's flow origin is (-36, -41).
    expect(nodes).toEqual([
      { id: 'frame', left: '36px', top: '31px' },
      { id: 'task', left: '156px', top: '81px' },
    ]);
    expect(wireSource).toContain('viewBox="-36 -41 540 330"');
    expect(wireSource).toMatch(/width="1080" height="660"/);
    expect(images).toEqual(['blob:inline-1']);
    expect(options).toMatchObject({ width: 540, height: 330, scale: 2, logging: false, imageTimeout: 6000 });
    // Its copy of the page holds the stylesheets and the copies, not the editor with its images.
    expect(seen!.left).toEqual({ editor: true, editorImage: true, head: false, style: false, body: false, container: false, copy: false });
    const surface = options.canvas as HTMLCanvasElement;
    // Released afterwards: the container, the copy's picture and the surface.
    expect(container.isConnected).toBe(false);
    expect(revoked).toEqual(['blob:inline-1']);
    expect([surface.width, surface.height]).toEqual([0, 0]);
  });

  it('restores the recorded scroll offsets before rasterising', async () => {
    // jsdom keeps scrollTop as set; a real page needs the copy attached first, which the pipeline does.
    await renderCanvasPng(snapshot(), SIZE);
    expect(seen!.scrollTop).toBe(35);
  });

  it('draws frames, then the wires, then task nodes, in passes onto one surface, reporting the share drawn after each', async () => {
    const copy = (id: string, zIndex: number) => {
      const element = document.createElement('div');
      element.className = 'react-flow__node';
      element.dataset.id = id;
      element.style.zIndex = String(zIndex);
      return { element, x: 0, y: 0, scroll: [] };
    };
    const tasks = Array.from({ length: PASS_SIZE }, (_, index) => copy(`task-${index}`, 2));
    const calls: { drawn: string[]; background: unknown }[] = [];
    rasterise.mockImplementation(async (container, options) => {
      calls.push({
        drawn: [...container.children].filter((child) => child.tagName !== 'STYLE').map((child) => (child as HTMLElement).dataset.id ?? child.tagName),
        background: options.backgroundColor,
      });
      return options.canvas;
    });
    const progress: RenderProgress[] = [];
    await renderCanvasPng({ ...snapshot(), nodes: [tasks[0], copy('frame', 0), ...tasks.slice(1)] }, SIZE, (now) => progress.push(now));
    const expected = ['frame', 'IMG', ...tasks.map((task) => task.element.dataset.id)];
    expect(calls.map((call) => call.drawn)).toEqual([expected.slice(0, PASS_SIZE), expected.slice(PASS_SIZE)]);
    // The first pass lays the background, the others draw over what is there.
    expect(calls.map((call) => call.background)).toEqual(['rgb(17, 21, 30)', null]);
    expect(progress).toEqual([0, PASS_SIZE / (PASS_SIZE + 2), 1].map((drawn) => ({ drawn })));
  });

  it('waits for the pictures still coming before it draws, reporting them, and exports what came', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      // The live card is still drawing its picture; the snapshot holds its placeholder.
      const live = document.createElement('div');
      live.innerHTML = '<div class="image-node-body"><div class="image-placeholder" data-picture="loading"></div></div>';
      document.body.append(live);
      const taken = snapshot();
      taken.nodes[1].element.querySelector('.image-node-body')!.innerHTML = '<div class="image-placeholder" data-picture="loading">Loading image…</div>';
      taken.nodes[1].pictures = capturePictures(live);
      const progress: RenderProgress[] = [];
      const rendered = renderCanvasPng(taken, SIZE, (now) => progress.push(now));
      await vi.advanceTimersByTimeAsync(1000);
      expect(rasterise).not.toHaveBeenCalled();
      live.querySelector('.image-node-body')!.innerHTML = '<img class="image-picture" data-picture="shown" src="data:image/png;base64,AAAA">';
      await vi.advanceTimersByTimeAsync(100);
      await expect(rendered).resolves.toBe(blob);
      expect(seen!.images).toEqual(['data:image/png;base64,AAAA']);
      expect(progress.slice(0, 2)).toEqual([{ pictures: { total: 1, loading: 1 } }, { drawn: 0 }]);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['the surface yields no image', () => (blob = null), 'Could not generate the PNG image.'],
    ['the rasteriser fails', () => rasterise.mockRejectedValueOnce(new Error('Bad font')), 'Bad font'],
  ])('fails when %s and still cleans up', async (_label, breakIt, message) => {
    breakIt();
    await expect(renderCanvasPng(snapshot(), SIZE)).rejects.toThrow(message);
    expect(document.querySelector('.stage')).toBeNull();
    expect(revoked).toEqual(['blob:inline-1']);
  });
});
