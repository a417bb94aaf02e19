// The canvas on one fixture graph, with the PNG export pipeline reachable from
// the tests through `window.__export`.
import { useRef, useState } from 'react';
import type { ImageReference } from '../../../../src/model/links';
import type { Graph, GraphNode } from '../../../../src/model/records';
import { base64Of, costlyPictures, longEntitySvg, NESTED_ENTITY_SVG, nestedUses, SHORT_ENTITY_SVG } from '../../../../src/model/svgSamples.testing';
import { createTaskNode, DEFAULT_CUSTOM_NODE } from '../../../../src/model/factories';
import type { CanvasViewCallbacks } from '../../../../src/canvas/view';
import { captureCanvas, planExportSize, prepareExportPictures, renderCanvasPng, savePngFile, type ExportBounds, type ExportSize } from '../../../../src/canvas/export';
import { fixtureFor } from '../fixtures';
import { mountTestPage, TestCanvas, withNodeChanges, withQueryZoom } from '../testCanvas';

export interface RenderResult {
  bounds: ExportBounds;
  size: ExportSize;
  /** The first 24 bytes of the PNG file: signature and IHDR with width and height. */
  head: number[];
  /** RGBA of the image at each probed flow point. */
  pixels: number[][];
}

export interface ExportPageApi {
  ready(): boolean;
  capture(): { bounds: ExportBounds; nodes: number; wirePaths: number } | null;
  render(horizontal: number, vertical: number, probes: { x: number; y: number }[], stamps?: boolean): Promise<RenderResult>;
  /**
   * The image with repeated cards drawn once against the one with every card
   * drawn on its own: the largest difference of a colour channel per pixel,
   * and averaged over blocks of `block` by `block` pixels.
   */
  compareStamps(horizontal: number, vertical: number, block: number): Promise<{ width: number; height: number; largest: number; blocks: number }>;
  /** What each image node body of the copies holds after inlining. */
  inline(): Promise<string[]>;
  save(name: string): Promise<boolean>;
}

declare global {
  interface Window {
    __export: ExportPageApi;
  }
}

function imageNode(id: string, x: number, image: ImageReference): GraphNode {
  return createTaskNode(id, { ...DEFAULT_CUSTOM_NODE, title: id, kind: 'image', glyph: 'image', image, imageSize: { width: 220, height: 170 } }, { x, y: 0 });
}

/** Embedded SVGs whose entities expand too far (nested, long) and one whose few entities stay short. */
function pictures(): Graph {
  const embedded = (name: string, svg: string): ImageReference => ({ mode: 'embedded', name, mimeType: 'image/svg+xml', data: btoa(svg) });
  return {
    viewport: { x: 40, y: 80, zoom: 1 },
    nodes: [
      imageNode('nested', 0, embedded('nested.svg', NESTED_ENTITY_SVG)),
      imageNode('long', 260, embedded('long.svg', longEntitySvg())),
      imageNode('short', 520, embedded('short.svg', SHORT_ENTITY_SVG)),
    ],
    edges: [],
  };
}

/** Embedded SVGs that each ask for more work than the page can give, then an ordinary one of nested uses. */
function costly(): Graph {
  const embedded = (name: string, svg: string): ImageReference => ({ mode: 'embedded', name, mimeType: 'image/svg+xml', data: base64Of(svg) });
  const svgs = [...costlyPictures().map(([, svg]) => svg), nestedUses(3, 3)];
  return {
    viewport: { x: 20, y: 80, zoom: 0.45 },
    nodes: svgs.map((svg, index) => imageNode(`p${index}`, index * 260, embedded(`p${index}.svg`, svg))),
    edges: [],
  };
}

/** Web images from the addresses in the query: "open" lets the page read it, "closed" does not. */
function images(query: URLSearchParams): Graph {
  return {
    viewport: { x: 40, y: 80, zoom: 1 },
    nodes: [imageNode('open', 0, { mode: 'link', path: query.get('open') ?? '' }), imageNode('closed', 260, { mode: 'link', path: query.get('closed') ?? '' })],
    edges: [],
  };
}

const query = new URLSearchParams(location.search);
const fixtures: Record<string, (query: URLSearchParams) => Graph> = { costly, images, pictures };
const initial = withQueryZoom((fixtures[query.get('fixture') ?? ''] ?? fixtureFor)(query), query);

let stage: HTMLElement | null = null;
let flowReady = false;

function snapshot() {
  const captured = stage && captureCanvas(stage);
  if (!captured) throw new Error('nothing to export');
  return captured;
}

/** The PNG drawn on a canvas of its own size, to read its pixels. */
async function decoded(blob: Blob): Promise<CanvasRenderingContext2D> {
  const bitmap = await createImageBitmap(blob);
  const surface = document.createElement('canvas');
  surface.width = bitmap.width;
  surface.height = bitmap.height;
  const context = surface.getContext('2d')!;
  context.drawImage(bitmap, 0, 0);
  return context;
}

async function probe(blob: Blob, points: { x: number; y: number }[], bounds: ExportBounds, size: ExportSize): Promise<number[][]> {
  const context = await decoded(blob);
  return points.map(({ x, y }) => {
    const px = Math.floor((x - bounds.x) * size.scale + size.marginX);
    const py = Math.floor((y - bounds.y) * size.scale + size.marginY);
    return [...context.getImageData(px, py, 1, 1).data];
  });
}

window.__export = {
  ready: () => {
    const drawn = [...document.querySelectorAll<HTMLElement>('.react-flow__node')];
    return flowReady && drawn.length > 0 && drawn.every((node) => node.style.visibility !== 'hidden');
  },
  capture: () => {
    const captured = stage && captureCanvas(stage);
    if (!captured) return null;
    const wirePaths = [...captured.wires.querySelectorAll('path')].filter((path) => !path.closest('marker')).length;
    return { bounds: captured.bounds, nodes: captured.nodes.length, wirePaths };
  },
  render: async (horizontal, vertical, probes, stamps = true) => {
    const captured = snapshot();
    const size = planExportSize(captured.bounds, horizontal, vertical);
    if (!size) throw new Error('no size');
    const blob = await renderCanvasPng(captured, size, undefined, { stamps });
    const head = [...new Uint8Array(await blob.slice(0, 24).arrayBuffer())];
    return { bounds: captured.bounds, size, head, pixels: await probe(blob, probes, captured.bounds, size) };
  },
  compareStamps: async (horizontal, vertical, block) => {
    const captured = snapshot();
    const size = planExportSize(captured.bounds, horizontal, vertical);
    if (!size) throw new Error('no size');
    const pixels = async (blob: Blob) => (await decoded(blob)).getImageData(0, 0, size.width, size.height).data;
    const once = await pixels(await renderCanvasPng(captured, size));
    const each = await pixels(await renderCanvasPng(captured, size, undefined, { stamps: false }));
    let largest = 0;
    const sums = new Float64Array(Math.ceil(size.width / block) * Math.ceil(size.height / block) * 4);
    const across = Math.ceil(size.width / block);
    for (let index = 0; index < once.length; index += 4) {
      const pixel = index / 4;
      const cell = Math.floor(Math.floor(pixel / size.width) / block) * across + Math.floor((pixel % size.width) / block);
      for (let channel = 0; channel < 4; channel += 1) {
        const difference = once[index + channel] - each[index + channel];
        largest = Math.max(largest, Math.abs(difference));
        sums[cell * 4 + channel] += difference;
      }
    }
    const blocks = sums.reduce((most, sum) => Math.max(most, Math.abs(sum) / (block * block)), 0);
    return { width: size.width, height: size.height, largest, blocks };
  },
  inline: async () => {
    const container = document.createElement('div');
    const { nodes } = snapshot();
    for (const node of nodes) container.append(node.element);
    document.body.append(container);
    const urls: string[] = [];
    try {
      await Promise.all(nodes.map((node) => prepareExportPictures(node.element, node.pictures ?? [], urls)));
      return [...container.querySelectorAll('.image-node-body > *')].map((element) =>
        element instanceof HTMLImageElement
          ? `image ${element.src.startsWith('blob:') ? 'inlined' : element.src}`
          : `${element.className}: ${element.textContent}`,
      );
    } finally {
      container.remove();
      for (const url of urls) URL.revokeObjectURL(url);
    }
  },
  save: async (name) => savePngFile(await renderCanvasPng(snapshot(), planExportSize(snapshot().bounds, 0, 0)!), name),
};

const ignore = () => undefined;

function Page() {
  const [graph, setGraph] = useState<Graph>(initial);
  const stageRef = useRef<HTMLElement>(null);
  const callbacks: CanvasViewCallbacks = {
    onNodesChange: (changes) => setGraph((current) => withNodeChanges(current, changes)),
    onEdgesChange: ignore,
    onConnect: ignore,
    onDragStart: ignore,
    onDrag: ignore,
    onDragStop: ignore,
    onSelectWires: ignore,
    onInsertDot: ignore,
    onMobileSelect: ignore,
    onClearSelection: ignore,
    onInspect: ignore,
    onViewport: ignore,
    onReady: () => {
      stage = stageRef.current;
      flowReady = true;
    },
    onContextMenu: ignore,
    onCollapse: ignore,
    onPortReorder: ignore,
    onPortRename: ignore,
    onTaskUpdate: ignore,
    onFrameUpdate: ignore,
    onOpenPanel: ignore,
    onTool: ignore,
    onUndo: ignore,
    onRedo: ignore,
    onWireArrow: ignore,
    onAddGroup: ignore,
    onPack: ignore,
    onRemove: ignore,
    onSearch: ignore,
    onToggleInspector: ignore,
    onFocus: ignore,
    onFocusSelection: ignore,
  };
  // As the editor does while it captures for an export: every node, each card whole.
  return <TestCanvas {...callbacks} graph={graph} stageRef={stageRef} renderAll />;
}

mountTestPage(<Page />);
