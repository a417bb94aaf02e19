// Rendering a snapshot: the copies are rebuilt off-screen at the planned size and
// rasterised. The rasteriser is large, so it is loaded only when an export runs.
import { translate } from '../../i18n';
import { SCROLLED_SELECTOR, type CanvasSnapshot } from './capture';
import { IMAGE_FETCH_TIMEOUT_MS, inlineExportImages } from './images';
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

let exportCount = 0;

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
  // The handles' enlarged hit areas draw nothing, but the rasteriser would
  // copy every style of each of them.
  container.id = `png-export-${(exportCount += 1)}`;
  const quiet = document.createElement('style');
  quiet.textContent = `#${container.id} .react-flow__handle::before, #${container.id} .${COPIED_OUTLINE}::after { content: none; }`;
  container.append(quiet);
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

/**
 * The copies' inline SVG icons as images of the same drawing. The rasteriser
 * reads every style of every SVG element it meets, a large share of a big
 * export; an image is one element, and identical icons load once.
 */
export function iconsAsImages(container: HTMLElement): void {
  const view = container.ownerDocument.defaultView!;
  const serializer = new XMLSerializer();
  // Everything is read before anything changes, so the page is laid out once.
  const icons = [...container.querySelectorAll<SVGSVGElement>(':scope > .react-flow__node svg')].map((svg) => ({
    svg,
    box: svg.getBoundingClientRect(),
    style: view.getComputedStyle(svg),
  }));
  for (const { svg, box, style } of icons) {
    const copy = svg.cloneNode(true) as SVGSVGElement;
    // The icon's current colour, which an image cannot inherit.
    copy.style.color = style.color;
    copy.setAttribute('width', String(box.width));
    copy.setAttribute('height', String(box.height));
    const image = container.ownerDocument.createElement('img');
    image.alt = '';
    image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(serializer.serializeToString(copy))}`;
    Object.assign(image.style, { display: 'block', flex: 'none', width: `${box.width}px`, height: `${box.height}px`, margin: style.margin });
    svg.replaceWith(image);
  }
}

const COPIED_OUTLINE = 'export-outline-copied';

/**
 * The cards' outlines, drawn by a pseudo-element, as elements of their own:
 * the rasteriser copies every style of a pseudo-element, and an element with
 * the outline's few styles is much cheaper.
 */
export function outlinesAsElements(container: HTMLElement): void {
  const view = container.ownerDocument.defaultView!;
  const outlines: { card: HTMLElement; style: Partial<CSSStyleDeclaration> }[] = [];
  for (const card of container.querySelectorAll<HTMLElement>(':scope > .react-flow__node :is(.task-card, .frame-card)')) {
    const after = view.getComputedStyle(card, '::after');
    if (after.content === 'none' || after.content === 'normal' || after.position !== 'absolute') continue;
    outlines.push({
      card,
      style: {
        position: 'absolute',
        inset: `${after.top} ${after.right} ${after.bottom} ${after.left}`,
        boxSizing: after.boxSizing,
        border: `${after.borderTopWidth} ${after.borderTopStyle} ${after.borderTopColor}`,
        borderRadius: after.borderRadius,
        pointerEvents: 'none',
      },
    });
  }
  for (const { card, style } of outlines) {
    const outline = container.ownerDocument.createElement('span');
    Object.assign(outline.style, style);
    card.classList.add(COPIED_OUTLINE);
    // First among the card's placed elements, so its handles are drawn over it as on the canvas.
    card.prepend(outline);
  }
}

const TRANSLATION = /^matrix\(1, 0, 0, 1, (-?[\d.e-]+), (-?[\d.e-]+)\)$/;

/**
 * Absolutely placed elements that are only moved by a translation (port
 * handles, centred on their row that way) placed where they are drawn, without
 * the transform. The rasteriser takes every element's transform off to
 * measure it, which makes the page be laid out again for each of them.
 */
export function translationsAsPlaces(container: HTMLElement): void {
  const view = container.ownerDocument.defaultView!;
  const moves: { element: HTMLElement; left: number; top: number }[] = [];
  for (const element of container.querySelectorAll<HTMLElement>(':scope > .react-flow__node *')) {
    const style = view.getComputedStyle(element);
    const parent = element.offsetParent;
    if (style.position !== 'absolute' || !TRANSLATION.test(style.transform) || !parent) continue;
    // The box as drawn, translation included, from the padding edge of the box it is placed in.
    const box = element.getBoundingClientRect();
    const origin = parent.getBoundingClientRect();
    moves.push({ element, left: box.left - origin.left - parent.clientLeft, top: box.top - origin.top - parent.clientTop });
  }
  for (const { element, left, top } of moves) {
    Object.assign(element.style, { transform: 'none', margin: '0', left: `${left}px`, top: `${top}px`, right: 'auto', bottom: 'auto' });
  }
}

function encodePng(surface: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => surface.toBlob(resolve, 'image/png'));
}

/**
 * The rasteriser copies the whole document and waits for its images; only the
 * stylesheets and the off-screen page are of use, so everything else (the
 * editor itself, with every image it shows) is left out of the copy.
 */
export function outsideExport(container: HTMLElement): (element: Element) => boolean {
  const head = container.ownerDocument.head;
  return (element) => !(element.contains(container) || container.contains(element) || head.contains(element));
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
    iconsAsImages(container);
    translationsAsPlaces(container);
    outlinesAsElements(container);
    await wires.decode();
    await inlineExportImages(container, objectUrls);
    await rasterise(container, {
      canvas: surface,
      width: page.width,
      height: page.height,
      scale: size.scale,
      logging: false,
      ignoreElements: outsideExport(container),
      // Every image it loads again is bounded like the pipeline's own fetches.
      imageTimeout: IMAGE_FETCH_TIMEOUT_MS,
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
