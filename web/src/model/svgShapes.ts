// The work single SVG elements ask for: the vertices a marker is drawn at,
// and the evaluations a filter takes.
import type { SvgDocument } from './svgDocument';

const NUMBER = /[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g;
/** Parameters each path command takes, by character code; -1 for anything else. */
const PARAMETERS = new Int8Array(128).fill(-1);
for (const [command, count] of Object.entries({ m: 2, l: 2, t: 2, h: 1, v: 1, c: 6, s: 4, q: 4, a: 7, z: 0 })) {
  PARAMETERS[command.charCodeAt(0)] = count;
  PARAMETERS[command.toUpperCase().charCodeAt(0)] = count;
}

const isDigit = (code: number) => code >= 0x30 && code <= 0x39;

/** The index past the number starting at `at` (a sign, digits, a point, an exponent). */
function numberEnd(data: string, at: number): number {
  let index = at;
  const code = data.charCodeAt(index);
  if (code === 0x2b || code === 0x2d) index += 1;
  while (isDigit(data.charCodeAt(index))) index += 1;
  if (data.charCodeAt(index) === 0x2e) {
    index += 1;
    while (isDigit(data.charCodeAt(index))) index += 1;
  }
  const exponent = data.charCodeAt(index);
  if (exponent === 0x65 || exponent === 0x45) {
    let after = index + 1;
    const sign = data.charCodeAt(after);
    if (sign === 0x2b || sign === 0x2d) after += 1;
    if (isDigit(data.charCodeAt(after))) {
      index = after;
      while (isDigit(data.charCodeAt(index))) index += 1;
    }
  }
  // A lone sign or point is no number; move on regardless.
  return Math.max(index, at + 1);
}

/** Vertices of a path's data: one per command, or per set of parameters a command repeats. */
export function pathVertices(data: string): number {
  let vertices = 0;
  let parameters = 0;
  let numbers = 0;
  const flush = () => {
    if (parameters > 0) vertices += Math.max(1, Math.ceil(numbers / parameters));
    numbers = 0;
  };
  for (let index = 0; index < data.length; ) {
    const code = data.charCodeAt(index);
    if (isDigit(code) || code === 0x2b || code === 0x2d || code === 0x2e) {
      numbers += 1;
      index = numberEnd(data, index);
      continue;
    }
    const command = code < 128 ? PARAMETERS[code] : -1;
    if (command >= 0) {
      flush();
      parameters = command;
      if (command === 0) vertices += 1;
    }
    index += 1;
  }
  flush();
  return vertices;
}

/** Vertices of a shape that markers are drawn on. */
export function shapeVertices(document: SvgDocument, index: number): number {
  const name = document.name(index);
  if (name === 'line') return 2;
  if (name === 'path') return pathVertices(document.attribute(index, 'd') ?? '');
  const points = Math.floor(((document.attribute(index, 'points') ?? '').match(NUMBER)?.length ?? 0) / 2);
  return points + (name === 'polygon' ? 1 : 0);
}

export type MarkerProperty = 'marker-start' | 'marker-mid' | 'marker-end';

/** How often a marker is drawn on a shape of `count` vertices: once at each end, at every vertex between. */
export function markerPositions(property: MarkerProperty, count: number): number {
  if (property === 'marker-mid') return Math.max(0, count - 2);
  return count > 0 ? 1 : 0;
}

/** The numbers of an attribute, each at least 1: the loop counts it sets. */
function loops(value: string | undefined): number[] {
  return ((value ?? '').match(NUMBER) ?? []).map(Number).filter(Number.isFinite).map((number) => Math.max(1, number));
}

/**
 * The work of one filter primitive, in units of one octave of noise. The
 * engines spent about as long on 1,000 octaves of turbulence as on a
 * convolution of order 50 (2,500 kernel cells, read at every pixel); a
 * morphology's radius or a blur's deviation cost them nothing extra, even
 * at 10,000.
 */
export function primitiveWeight(document: SvgDocument, index: number): number {
  const name = document.name(index);
  if (name === 'feTurbulence') return loops(document.attribute(index, 'numOctaves'))[0] ?? 1;
  if (name === 'feConvolveMatrix') {
    const [x = 3, y = x] = loops(document.attribute(index, 'order'));
    return Math.max(1, (x * y) / 2.5);
  }
  return 1;
}

const TWO_INPUTS: ReadonlySet<string> = new Set(['feBlend', 'feComposite', 'feDisplacementMap']);
const FILTER_SOURCES: ReadonlySet<string> = new Set(['SourceGraphic', 'SourceAlpha', 'BackgroundImage', 'BackgroundAlpha', 'FillPaint', 'StrokePaint']);

/**
 * The work of one use of a filter: each primitive's weight, once for every
 * time it is evaluated when every input is evaluated anew for each primitive
 * that reads it, as the engines do. A chain whose primitives each read the
 * two results before them doubles its work at about every step.
 */
export function filterWork(document: SvgDocument, filter: number): number {
  const results = new Map<string, number>();
  let previous = 0;
  const input = (name: string | undefined) => {
    if (name === undefined) return previous;
    const trimmed = name.trim();
    if (FILTER_SOURCES.has(trimmed)) return 0;
    // A name no earlier primitive gave reads the previous result.
    return results.get(trimmed) ?? previous;
  };
  for (const primitive of document.children(filter)) {
    const name = document.name(primitive);
    if (!name.startsWith('fe')) continue;
    let work = primitiveWeight(document, primitive) + input(document.attribute(primitive, 'in'));
    if (TWO_INPUTS.has(name)) work += input(document.attribute(primitive, 'in2'));
    if (name === 'feMerge') {
      for (const node of document.children(primitive)) if (document.name(node) === 'feMergeNode') work += input(document.attribute(node, 'in'));
    }
    const result = document.attribute(primitive, 'result');
    if (result !== undefined) results.set(result.trim(), work);
    previous = work;
  }
  return previous;
}
