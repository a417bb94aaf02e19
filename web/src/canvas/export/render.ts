// Rendering a snapshot: the copies are rebuilt off-screen at the planned size and
// rasterised. The rasteriser is large, so it is loaded only when an export runs.
import { translate } from '../../i18n';
import { SCROLLED_SELECTOR, snapshotPictures, type CanvasSnapshot, type ScrollOffset } from './capture';
import { IMAGE_FETCH_TIMEOUT_MS, prepareExportPictures } from './images';
import { waitForPictures, type PictureCount } from './pictureWait';
import { COPIED_OUTLINE, iconsAsImages, outlinesAsElements, outsideExport, stylesheetsLoaded, translationsAsPlaces } from './rasterInput';
import type { ExportBounds, ExportSize } from './size';
import { NO_STAMPS, planStamps, type StampPlan } from './stamps';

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

/** The off-screen page and the copy of each captured node in it, in snapshot order. */
interface ExportContainer {
  container: HTMLDivElement;
  copies: HTMLElement[];
}

/** An off-screen page of `width` by `height` CSS pixels, drawn as the canvas draws. */
function offscreenPage(width: number, height: number, background: string): HTMLDivElement {
  const container = document.createElement('div');
  // The canvas's own classes, so its stylesheet draws the copies as on screen.
  container.className = 'stage react-flow dark';
  container.setAttribute('aria-hidden', 'true');
  container.inert = true;
  Object.assign(container.style, {
    position: 'fixed',
    top: '0',
    left: `${-width - 10}px`,
    zIndex: '-1',
    width: `${width}px`,
    height: `${height}px`,
    background,
  });
  // The handles' enlarged hit areas and the card outlines copied as elements
  // draw nothing of their own, but the rasteriser would copy every style of each.
  container.id = `png-export-${(exportCount += 1)}`;
  const quiet = document.createElement('style');
  quiet.textContent = `#${container.id} .react-flow__handle::before, #${container.id} .${COPIED_OUTLINE}::after { content: none; }`;
  container.append(quiet);
  return container;
}

function buildContainer(snapshot: CanvasSnapshot, page: ExportPage): ExportContainer {
  const container = offscreenPage(page.width, page.height, snapshot.background);
  const copies = snapshot.nodes.map((node) => {
    const copy = node.element.cloneNode(true) as HTMLElement;
    copy.style.position = 'absolute';
    copy.style.left = `${node.x - page.originX}px`;
    copy.style.top = `${node.y - page.originY}px`;
    container.append(copy);
    return copy;
  });
  return { container, copies };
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

/** Above frames (0), below task nodes (2): the canvas's own layering. */
const WIRE_LAYER = 1;

function wireImage(source: string): HTMLImageElement {
  const image = document.createElement('img');
  image.alt = '';
  image.src = source;
  Object.assign(image.style, { position: 'absolute', left: '0', top: '0', width: '100%', height: '100%', zIndex: String(WIRE_LAYER) });
  return image;
}

/** Pairs the copies' scrolled elements, in document order, with the recorded offsets. */
function restoreScroll(copies: readonly HTMLElement[], scrollOf: ReadonlyMap<HTMLElement, readonly ScrollOffset[]>): void {
  for (const copy of copies) {
    const scrolled = copy.querySelectorAll<HTMLElement>(SCROLLED_SELECTOR);
    scrollOf.get(copy)?.forEach((offset, at) => {
      const element = scrolled[at];
      if (!element) return;
      element.scrollLeft = offset.x;
      element.scrollTop = offset.y;
    });
  }
}

function encodePng(surface: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => surface.toBlob(resolve, 'image/png'));
}

/** Copies drawn by one rasteriser pass. */
export const PASS_SIZE = 250;

/**
 * The copies and the wire layer in the order the canvas layers them (frames,
 * wires, task nodes; page order within a layer), in passes of `PASS_SIZE`.
 */
const layerOf = (element: HTMLElement) => Number(element.style.zIndex) || 0;

function passes(copies: readonly HTMLElement[], wires: HTMLImageElement): HTMLElement[][] {
  const ordered = [...copies.filter((copy) => layerOf(copy) < WIRE_LAYER), wires, ...copies.filter((copy) => layerOf(copy) >= WIRE_LAYER)];
  const result: HTMLElement[][] = [];
  for (let start = 0; start < ordered.length; start += PASS_SIZE) result.push(ordered.slice(start, start + PASS_SIZE));
  return result;
}

/** Options of every rasteriser run on a page of `width` by `height` CSS pixels. */
function rasterOptions(page: HTMLElement, surface: HTMLCanvasElement, width: number, height: number, scale: number, background: string | null) {
  return {
    canvas: surface,
    width,
    height,
    scale,
    backgroundColor: background,
    logging: false,
    ignoreElements: outsideExport(page),
    onclone: (copy: Document) => stylesheetsLoaded(copy, IMAGE_FETCH_TIMEOUT_MS),
    // Every image it loads again is bounded like the pipeline's own fetches.
    imageTimeout: IMAGE_FETCH_TIMEOUT_MS,
    // Its own size check stops at 32767 CSS pixels, which a large canvas at a
    // small scale passes; the surface itself stays within the export limits.
    skipValidation: true,
  };
}

/** Draws the stamped cards: their copies rasterised once on a sheet, then copied onto the surface. */
async function drawStamps(rasterise: Rasterise, plan: StampPlan, surface: HTMLCanvasElement, scale: number): Promise<void> {
  const { sheet } = plan;
  const page = offscreenPage(sheet.width, sheet.height, 'transparent');
  page.append(...sheet.copies);
  const scratch = document.createElement('canvas');
  scratch.width = Math.ceil(sheet.width * scale);
  scratch.height = Math.ceil(sheet.height * scale);
  try {
    document.body.append(page);
    await rasterise(page, rasterOptions(page, scratch, sheet.width, sheet.height, scale, null));
    const context = surface.getContext('2d');
    if (!context) return;
    context.setTransform(1, 0, 0, 1, 0, 0);
    for (const { sx, sy, dx, dy, width, height } of plan.draws) context.drawImage(scratch, sx, sy, width, height, dx, dy, width, height);
  } finally {
    page.remove();
    scratch.width = 0;
    scratch.height = 0;
  }
}

/**
 * How far a render is: first the snapshot's pictures while some are still
 * coming, then the share of the copies drawn so far, from 0 to 1.
 */
export type RenderProgress = { pictures: PictureCount } | { drawn: number };
export type ExportProgress = (progress: RenderProgress) => void;

export interface RenderOptions {
  /** Repeated cards are drawn from one copy each (the default); false draws every card on its own. */
  stamps?: boolean;
}

/**
 * Renders the snapshot as a PNG image of the planned size. It first waits for
 * the snapshot's pictures still coming, for the shared wait at most. The
 * rasteriser draws the page in passes of a few hundred copies onto one
 * surface, so a large export reports its progress after each.
 */
export async function renderCanvasPng(snapshot: CanvasSnapshot, size: ExportSize, onProgress?: ExportProgress, options: RenderOptions = {}): Promise<Blob> {
  const [rasterise] = await Promise.all([
    loadRasteriser(),
    waitForPictures(snapshotPictures(snapshot), { onProgress: (pictures) => onProgress?.({ pictures }) }),
  ]);
  const page = exportPage(snapshot.bounds, size);
  const { container, copies } = buildContainer(snapshot, page);
  const wires = wireImage(wireImageSource(snapshot.wires, page, size));
  container.append(wires);
  const surface = document.createElement('canvas');
  surface.width = size.width;
  surface.height = size.height;
  const objectUrls: string[] = [];
  try {
    onProgress?.({ drawn: 0 });
    const scrollOf = new Map(copies.map((copy, index) => [copy, snapshot.nodes[index].scroll]));
    document.body.append(container);
    restoreScroll(copies, scrollOf);
    iconsAsImages(container);
    translationsAsPlaces(container);
    outlinesAsElements(container);
    await wires.decode();
    await Promise.all(copies.map((copy, index) => prepareExportPictures(copy, snapshot.nodes[index].pictures ?? [], objectUrls)));
    const plan =
      options.stamps === false
        ? NO_STAMPS
        : planStamps(
            container,
            copies.filter((copy) => layerOf(copy) >= WIRE_LAYER),
            size.scale,
          );
    const all = passes(
      copies.filter((copy) => !plan.stamped.has(copy)),
      wires,
    );
    let drawn = 0;
    const total = copies.length + 1;
    const draw = async (pass: HTMLElement[], background: string | null) => {
      for (const element of [...container.children]) if (element.tagName !== 'STYLE') element.remove();
      container.append(...pass);
      // A copy taken out of the page loses its scroll offsets.
      restoreScroll(pass, scrollOf);
      // Every pass starts from the surface's own pixels; the first also draws the background.
      surface.getContext('2d')?.setTransform(1, 0, 0, 1, 0, 0);
      await rasterise(container, rasterOptions(container, surface, page.width, page.height, size.scale, background));
      container.style.background = 'transparent';
    };
    for (const [index, pass] of all.entries()) {
      await draw(pass, index === 0 ? snapshot.background : null);
      drawn += pass.length;
      onProgress?.({ drawn: drawn / total });
    }
    if (plan.stamped.size > 0) {
      await drawStamps(rasterise, plan, surface, size.scale);
      // The titles over their cards, as their headings hold them.
      if (plan.titles.length > 0) await draw(plan.titles, null);
      drawn += plan.stamped.size;
      onProgress?.({ drawn: drawn / total });
    }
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
