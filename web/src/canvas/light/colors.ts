// The card colours the stylesheet mixes from a node's accent with
// `color-mix(in srgb, …)`, worked out for drawing into a bitmap.
import { CARD_LOOK, type AccentMix } from '../cards/cardLook';

interface Rgba {
  r: number;
  g: number;
  b: number;
  /** 0 to 1. */
  a: number;
}

const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const RGB = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i;

function fromHex(hex: string): Rgba {
  const digits = hex.length <= 4 ? [...hex].map((digit) => digit + digit).join('') : hex;
  const channel = (index: number) => parseInt(digits.slice(index * 2, index * 2 + 2), 16);
  return { r: channel(0), g: channel(1), b: channel(2), a: digits.length === 8 ? channel(3) / 255 : 1 };
}

let parser: CanvasRenderingContext2D | null | undefined;

/** Any colour the page accepts; what no canvas can read counts as opaque black, as a canvas draws it. */
export function parseColor(color: string): Rgba {
  const text = color.trim();
  const hex = HEX.exec(text);
  if (hex) return fromHex(hex[1]);
  parser ??= typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d');
  if (!parser) return { r: 0, g: 0, b: 0, a: 1 };
  parser.fillStyle = '#000000';
  parser.fillStyle = text;
  const resolved = String(parser.fillStyle);
  const hexResolved = HEX.exec(resolved);
  if (hexResolved) return fromHex(hexResolved[1]);
  const rgb = RGB.exec(resolved);
  return rgb ? { r: +rgb[1], g: +rgb[2], b: +rgb[3], a: rgb[4] === undefined ? 1 : +rgb[4] } : { r: 0, g: 0, b: 0, a: 1 };
}

function format({ r, g, b, a }: Rgba): string {
  const round = (value: number) => Math.round(Math.min(255, Math.max(0, value)));
  return a >= 1 ? `rgb(${round(r)}, ${round(g)}, ${round(b)})` : `rgba(${round(r)}, ${round(g)}, ${round(b)}, ${+a.toFixed(4)})`;
}

/** `color-mix(in srgb, first share%, second)`: premultiplied, like the stylesheet's. */
export function mixColors(first: string, share: number, second: string): string {
  const a = parseColor(first);
  const b = parseColor(second);
  const p = share / 100;
  const alpha = a.a * p + b.a * (1 - p);
  if (alpha === 0) return 'rgba(0, 0, 0, 0)';
  const channel = (x: number, y: number) => (x * a.a * p + y * b.a * (1 - p)) / alpha;
  return format({ r: channel(a.r, b.r), g: channel(a.g, b.g), b: channel(a.b, b.b), a: alpha });
}

const mixAccent = (accent: string, { share, base }: AccentMix) => mixColors(accent, share, base);

/** The fills and border of a light card of one accent, as the stylesheet draws them. */
export interface CardColors {
  body: string;
  heading: string;
  border: string;
}

const cardColorCache = new Map<string, CardColors>();

export function cardColors(accent: string): CardColors {
  let colors = cardColorCache.get(accent);
  if (!colors) {
    colors = {
      body: mixAccent(accent, CARD_LOOK.body),
      heading: mixAccent(accent, CARD_LOOK.heading),
      border: mixAccent(accent, CARD_LOOK.border),
    };
    cardColorCache.set(accent, colors);
  }
  return colors;
}
