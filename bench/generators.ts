// Building blocks the benchmarks share: synthetic nodes and projects, and
// medians of repeated timings.
import { deflateSync } from 'node:zlib';
import type { FrameNode, GraphNode, Port, Position, ProjectDocument, TaskNode, Viewport, Wire } from '../web/src/model/records';
import { pngChunk } from '../web/src/model/hostilePictures.testing';

export function port(id: string, name: string): Port {
  return { id, name, type: 'list' };
}

/** A task node with two list inputs and one output; `extra` overrides any of its data. */
export function taskNode(id: string, title: string, position: Position, extra: Partial<TaskNode['data']> = {}, parentId?: string): TaskNode {
  return {
    id,
    type: 'task',
    position,
    ...(parentId ? { parentId } : {}),
    data: {
      format: 'kelvaris-node',
      version: 1,
      title,
      kind: 'io',
      color: '#6edec4',
      opacity: 1,
      glyph: 'box',
      inputs: [port('in-a', 'A'), port('in-b', 'B')],
      outputs: [port('out', 'Out')],
      collapsed: false,
      ...extra,
    },
  };
}

/** Frame `group-{index}`; every odd one sits inside the one before, so frames nest. */
export function nestedFrame(index: number, position: Position, width: number, height: number): FrameNode {
  return {
    id: `group-${index}`,
    type: 'frame',
    position,
    ...(index % 2 === 1 ? { parentId: `group-${index - 1}` } : {}),
    width,
    height,
    data: { title: `Group ${index}`, color: '#7faaf5', opacity: 1, collapsed: false, manualSize: false },
  };
}

/** A project named "Bench" with no templates, groups, colours or canvases unless `extra` gives them. */
export function benchProject(nodes: GraphNode[], edges: Wire[], extra: Partial<ProjectDocument> = {}): ProjectDocument {
  return { format: 'kelvaris', version: 1, name: 'Bench', nodes, edges, templates: [], libraryGroups: [], customColors: [], canvases: [], ...extra };
}

/** Columns of the grid projects. */
export const GRID_COLUMNS = 100;

/**
 * `count` task nodes in rows of 100 (or `columns`), 280 by 160 flow units
 * apart, each wired to the next: `count - 1` wires. Named as the user would:
 * "Step" and a number.
 */
export function gridProject(count: number, viewport?: Viewport, columns = GRID_COLUMNS): ProjectDocument {
  const nodes: GraphNode[] = [];
  const edges: Wire[] = [];
  for (let i = 0; i < count; i += 1) {
    const position = { x: (i % columns) * 280, y: Math.floor(i / columns) * 160 };
    nodes.push(taskNode(`node-${i}`, `Step ${i}`, position, { color: '#7faaf5', inputs: [port('in-a', 'Rows'), port('in-b', 'Options')], outputs: [port('out', 'Result')] }));
    if (i > 0) edges.push({ id: `wire-${i}`, source: `node-${i - 1}`, sourceHandle: 'out', target: `node-${i}`, targetHandle: 'in-a', arrow: 'forward' });
  }
  return benchProject(nodes, edges, viewport ? { viewport } : {});
}

/** Milliseconds as printed: one decimal. */
export const ms = (value: number) => +value.toFixed(1);
/** `value` over `base`, two decimals; a base too small to time counts as 0.0001. */
export const ratio = (value: number, base: number) => +(value / Math.max(base, 0.0001)).toFixed(2);

/**
 * Runs each of `variants` in turn `runs` times, after one warm-up round that
 * is left out, so all meet the same disk cache and load; answers each one's runs.
 */
export async function inRounds<T>(runs: number, variants: readonly (() => Promise<T>)[]): Promise<T[][]> {
  const out: T[][] = variants.map(() => []);
  for (let round = -1; round < runs; round += 1) {
    for (const [at, run] of variants.entries()) {
      const result = await run();
      if (round >= 0) out[at].push(result);
    }
  }
  return out;
}

/** `inRounds` of two. */
export async function inTurn<T>(runs: number, first: () => Promise<T>, second: () => Promise<T>): Promise<[T[], T[]]> {
  const [a, b] = await inRounds(runs, [first, second]);
  return [a, b];
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Median milliseconds of `runs` calls, after one warm-up call so the first size is not charged for compilation. */
export function medianTime(runs: number, run: () => void): number {
  run();
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  return median(times);
}

/** An RGB colour, each channel 0-255. */
export type Rgb = readonly [number, number, number];

/**
 * `count` marker colours, each far enough from the others (channels in steps
 * of 51) to tell apart on screen, with at least one channel at 0 or 255 and
 * never grey: `photoPng` and `drawingSvg` paint their other content within
 * 24-231, where no marker colour can arise, even scaled.
 */
export function markerColours(count: number): Rgb[] {
  const colours: Rgb[] = [];
  const levels = [0, 51, 102, 153, 204, 255];
  for (const r of levels) {
    for (const g of levels) {
      for (const b of levels) {
        const extreme = [r, g, b].some((value) => value === 0 || value === 255);
        if (extreme && !(r === g && g === b)) colours.push([r, g, b]);
      }
    }
  }
  if (count > colours.length) throw new Error(`at most ${colours.length} marker colours`);
  // Spread over the whole set rather than the first few reds.
  return Array.from({ length: count }, (_, index) => colours[Math.floor((index * colours.length) / count)]);
}

const hex = ([r, g, b]: Rgb) => `#${[r, g, b].map((value) => value.toString(16).padStart(2, '0')).join('')}`;

/** A small deterministic generator of numbers in [0, 1). */
function random(seed: number): () => number {
  let state = (seed * 2654435761 + 1) >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** The part of a picture its marker colour fills: the middle, half its width and 60 % of its height. */
export const MARKER_AREA = { left: 0.25, top: 0.2, width: 0.5, height: 0.6 };


/** An 8-bit RGB PNG of `rgb` (3 bytes a pixel, rows top down), each row filtered by its left neighbour as encoders do for photos. */
export function encodePng(width: number, height: number, rgb: Uint8Array): Buffer {
  const rows = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; y += 1) {
    const out = y * (width * 3 + 1);
    rows[out] = 1;
    for (let i = 0; i < width * 3; i += 1) {
      const at = y * width * 3 + i;
      rows[out + 1 + i] = (rgb[at] - (i >= 3 ? rgb[at - 3] : 0)) & 0xff;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0))]);
}

/**
 * A photo-like PNG: a sky and hills in smooth gradients with sensor noise
 * (so it compresses as photos do, to a few bits a pixel), and a rectangle of
 * the marker colour over `MARKER_AREA`.
 */
export function photoPng(width: number, height: number, marker: Rgb, seed: number): Buffer {
  const next = random(seed);
  const rgb = new Uint8Array(width * height * 3);
  const hills = [next() * 6, next() * 6, 0.3 + next() * 0.3];
  const clamp = (value: number) => Math.max(24, Math.min(231, Math.round(value)));
  const [left, top] = [Math.round(MARKER_AREA.left * width), Math.round(MARKER_AREA.top * height)];
  const [right, bottom] = [left + Math.round(MARKER_AREA.width * width), top + Math.round(MARKER_AREA.height * height)];
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = (y * width + x) * 3;
      if (x >= left && x < right && y >= top && y < bottom) {
        rgb.set(marker, at);
        continue;
      }
      const u = x / width;
      const v = y / height;
      const ridge = hills[2] + 0.08 * Math.sin(u * 7 + hills[0]) + 0.04 * Math.sin(u * 23 + hills[1]);
      const noise = (next() - 0.5) * 14;
      if (v < ridge) {
        rgb[at] = clamp(110 + 60 * v + noise);
        rgb[at + 1] = clamp(150 + 50 * v + noise);
        rgb[at + 2] = clamp(215 - 20 * v + noise);
      } else {
        const shade = 0.6 + 0.4 * Math.sin(u * 40 + v * 13);
        rgb[at] = clamp(60 + 50 * shade + noise);
        rgb[at + 1] = clamp(110 + 60 * shade - 40 * v + noise);
        rgb[at + 2] = clamp(40 + 30 * shade + noise);
      }
    }
  }
  return encodePng(width, height, rgb);
}

/**
 * A drawing program's SVG of about `size` bytes (at least a few kilobytes):
 * a style sheet, linear and radial gradients, groups of curved paths with ids
 * and classes, labels, and a panel of the marker colour over `MARKER_AREA`
 * drawn above the shapes. Its other colours stay within 24-231.
 */
export function drawingSvg(size: number, marker: Rgb, seed: number): string {
  const next = random(seed);
  const [width, height] = [800, 600];
  const tone = () => 24 + Math.floor(next() * 208);
  const colour = () => hex([tone(), tone(), tone()]);
  const at = (extent: number) => (next() * extent).toFixed(2);
  const head = [
    `<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" version="1.1">\n`,
    '<defs>\n',
    ...Array.from({ length: 6 }, (_, index) => `  <linearGradient id="lg${index}" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${colour()}"/><stop offset="1" stop-color="${colour()}"/></linearGradient>\n`),
    ...Array.from({ length: 3 }, (_, index) => `  <radialGradient id="rg${index}" cx="0.5" cy="0.5" r="0.6"><stop offset="0" stop-color="${colour()}"/><stop offset="1" stop-color="${colour()}" stop-opacity="0.6"/></radialGradient>\n`),
    `  <style>${Array.from({ length: 12 }, (_, index) => `.st${index}{stroke:${colour()};stroke-width:${(1 + (index % 4) * 0.5).toFixed(1)}}`).join('')}</style>\n`,
    '</defs>\n',
    `<rect width="${width}" height="${height}" fill="#e6e6e6"/>\n`,
  ];
  const panel = [
    `<rect id="panel" x="${MARKER_AREA.left * width}" y="${MARKER_AREA.top * height}" width="${MARKER_AREA.width * width}" height="${MARKER_AREA.height * height}" fill="${hex(marker)}"/>\n`,
    `<text x="24" y="${height - 24}" font-family="sans-serif" font-size="28" fill="#222222">Figure ${seed}</text>\n</svg>\n`,
  ];
  const parts = [...head];
  let length = parts.join('').length + panel.join('').length;
  for (let index = 0; length < size; index += 1) {
    let part: string;
    if (index % 12 === 0) part = `<g id="layer${index}" transform="translate(${at(40)} ${at(30)})">\n`;
    else if (index % 12 === 11) part = '</g>\n';
    else if (index % 12 === 5) part = `  <text x="${at(width)}" y="${at(height)}" font-family="sans-serif" font-size="${10 + (index % 9)}" fill="${colour()}">Label ${index} of the drawing</text>\n`;
    else {
      const fill = index % 3 === 0 ? `url(#rg${index % 3})` : index % 3 === 1 ? `url(#lg${index % 6})` : colour();
      let d = `M${at(width)} ${at(height)}`;
      for (let segment = 0; segment < 6; segment += 1) d += ` C${at(width)} ${at(height)} ${at(width)} ${at(height)} ${at(width)} ${at(height)}`;
      part = `  <path id="path${index}" class="st${index % 12}" fill="${fill}" fill-opacity="0.8" d="${d} Z"/>\n`;
    }
    parts.push(part);
    length += part.length;
  }
  const open = parts.filter((part) => part.startsWith('<g ')).length - parts.filter((part) => part === '</g>\n').length;
  return parts.join('') + '</g>\n'.repeat(open) + panel.join('');
}
