// Rendering a snapshot: the copies are rebuilt off-screen at the planned size and
// rasterised. The rasteriser is large, so it is loaded only when an export runs.
import { translate } from '../../i18n';
import { SCROLLED_SELECTOR, type CanvasSnapshot } from './capture';
import { inlineExportImages } from './images';
import type { ExportBounds, ExportSize } from './size';

type Rasterise = (typeof import('html2canvas-pro'))['default'];

let rasteriser: Promise<Rasterise> | undefined;

function loadRasteriser(): Promise<Rasterise> {
  rasteriser ??= import('html2canvas-pro').then(
    (module) => module.default,
    (error: unknown) => {
      // A failed chunk load (say, after an update) must not stick for the page's life.
      rasteriser = undefined;
      throw error;
    },
  );
  return rasteriser;
}

/** The off-screen page in flow units: its CSS size and the flow point at its top-left corner. */
export interface ExportPage {
  width: number;
  height: number;
  originX: number;
  originY: number;
}

export function exportPage(bounds: ExportBounds, size: ExportSize): ExportPage {
  return {
    width: size.width / size.scale,
    height: size.height / size.scale,
    originX: bounds.x - size.marginX / size.scale,
    originY: bounds.y - size.marginY / size.scale,
  };
}

function buildContainer(snapshot: CanvasSnapshot, page: ExportPage): HTMLDivElement {
  const container = document.createElement('div');
  // The canvas's own classes, so its stylesheet draws the copies as on screen.
  container.className = 'stage react-flow dark';
  container.setAttribute('aria-hidden', 'true');
  container.inert = true;
  Object.assign(container.style, {
    position: 'fixed',
    top: '0',
    left: `${-page.width - 10}px`,
    zIndex: '-1',
    overflow: 'hidden',
    width: `${page.width}px`,
    height: `${page.height}px`,
    background: snapshot.background,
  });
  for (const node of snapshot.nodes) {
    const copy = node.element.cloneNode(true) as HTMLElement;
    copy.style.position = 'absolute';
    copy.style.left = `${node.x - page.originX}px`;
    copy.style.top = `${node.y - page.originY}px`;
    container.append(copy);
  }
  return container;
}

/** The wire layer as an image source: the copied SVG viewed over the page's flow area. */
export function wireImageSource(wires: SVGSVGElement, page: ExportPage, size: ExportSize): string {
  const svg = wires.cloneNode(true) as SVGSVGElement;
  svg.setAttribute('viewBox', `${page.originX} ${page.originY} ${page.width} ${page.height}`);
  svg.setAttribute('width', String(size.width));
  svg.setAttribute('height', String(size.height));
  const text = new XMLSerializer().serializeToString(svg);
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`;
}

function wireImage(source: string): HTMLImageElement {
  const image = document.createElement('img');
  image.alt = '';
  image.src = source;
  // Above frames (0), below task nodes (2): the canvas's own layering.
  Object.assign(image.style, { position: 'absolute', left: '0', top: '0', width: '100%', height: '100%', zIndex: '1' });
  return image;
}

/** Pairs the copies' scrolled elements, in document order, with the recorded offsets. */
function restoreScroll(container: HTMLElement, snapshot: CanvasSnapshot): void {
  const copies = container.querySelectorAll(':scope > .react-flow__node');
  snapshot.nodes.forEach((node, index) => {
    const scrolled = copies[index]?.querySelectorAll<HTMLElement>(SCROLLED_SELECTOR) ?? [];
    node.scroll.forEach((offset, at) => {
      const element = scrolled[at];
      if (!element) return;
      element.scrollLeft = offset.x;
      element.scrollTop = offset.y;
    });
  });
}

function encodePng(surface: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => surface.toBlob(resolve, 'image/png'));
}

/** Renders the snapshot as a PNG image of the planned size. */
export async function renderCanvasPng(snapshot: CanvasSnapshot, size: ExportSize): Promise<Blob> {
  const rasterise = await loadRasteriser();
  const page = exportPage(snapshot.bounds, size);
  const container = buildContainer(snapshot, page);
  const wires = wireImage(wireImageSource(snapshot.wires, page, size));
  container.append(wires);
  const surface = document.createElement('canvas');
  surface.width = size.width;
  surface.height = size.height;
  const objectUrls: string[] = [];
  try {
    document.body.append(container);
    restoreScroll(container, snapshot);
    await wires.decode();
    await inlineExportImages(container, objectUrls);
    await rasterise(container, {
      canvas: surface,
      width: page.width,
      height: page.height,
      scale: size.scale,
      logging: false,
      // Its own size check stops at 32767 CSS pixels, which a large canvas at a
      // small scale passes; the surface itself stays within the export limits.
      skipValidation: true,
    });
    const blob = await encodePng(surface);
    if (!blob) throw new Error(translate('无法生成 PNG 图片。'));
    return blob;
  } finally {
    container.remove();
    for (const url of objectUrls) URL.revokeObjectURL(url);
    surface.width = 0;
    surface.height = 0;
  }
}
