// Repeated cards drawn once. The rasteriser's cost grows with the elements it
// reads, and a canvas often holds the same card many times over, differing
// only in its title (one preset placed again and again). Such cards are
// rasterised once for each place they take on the pixel grid, to a quarter of
// a device pixel, and copied from there onto the image; their titles are then
// drawn on their own, in place. A card that overlaps another, shows an image,
// scrolls, or is see-through is drawn as before.
import { SCROLLED_SELECTOR } from './capture';

/** Places on the pixel grid closer than this share of a device pixel are drawn from one copy. */
const PHASES = 4;
/** Device pixels kept around a card's box beyond its shadow, for its antialiased edge. */
const EDGE = 2;
/** The widest a sheet of copies to rasterise grows, in device pixels. */
const SHEET_WIDTH = 4096;

/** Styles a title takes from the card around it, set on it when it is drawn on its own. */
const TITLE_INHERITED = [
  'color',
  'font-family',
  'font-size',
  'font-style',
  'font-weight',
  'font-stretch',
  'font-variant',
  'font-feature-settings',
  'line-height',
  'letter-spacing',
  'word-spacing',
  'text-align',
  'text-indent',
  'text-transform',
  'text-shadow',
  'text-rendering',
  'white-space',
  'direction',
  '-webkit-text-fill-color',
] as const;

/**
 * Attributes that draw nothing and differ from card to card. States such as
 * `aria-pressed` or `aria-expanded` stay: the stylesheet draws them.
 */
const UNDRAWN_ATTRIBUTE = /^(data-.*|id|title|tabindex|aria-(label|labelledby|describedby))$/;

/** A card's device box on the image and the place of its top-left corner on the pixel grid. */
export interface Placement {
  /** Whole device pixels. */
  x: number;
  y: number;
  /** The quarter-pixel phase within that pixel, from 0 to 1. */
  phaseX: number;
  phaseY: number;
}

/** Where a box whose top-left corner is at `device` pixels lands on the grid, to a quarter pixel. */
export function placementOf(deviceX: number, deviceY: number): Placement {
  const snap = (value: number) => Math.round(value * PHASES) / PHASES;
  const x = snap(deviceX);
  const y = snap(deviceY);
  return { x: Math.floor(x), y: Math.floor(y), phaseX: x - Math.floor(x), phaseY: y - Math.floor(y) };
}

/** How far past each side of its box an element's shadows reach, in CSS pixels. */
export interface Reach {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const NO_REACH: Reach = Object.freeze({ left: 0, top: 0, right: 0, bottom: 0 });

/** The reach of a computed `box-shadow` (colour first, then x, y, blur and spread in pixels). */
export function shadowReach(boxShadow: string): Reach {
  const reach = { ...NO_REACH };
  if (!boxShadow || boxShadow === 'none') return reach;
  // Shadows are separated by commas outside colour functions.
  for (const shadow of boxShadow.split(/,(?![^(]*\))/)) {
    if (/\binset\b/.test(shadow)) continue;
    const [x = 0, y = 0, blur = 0, spread = 0] = [...shadow.replace(/\([^)]*\)/g, '').matchAll(/(-?[\d.]+)px/g)].map((match) => Number(match[1]));
    const around = Math.max(0, blur + spread);
    reach.left = Math.max(reach.left, around - x);
    reach.right = Math.max(reach.right, around + x);
    reach.top = Math.max(reach.top, around - y);
    reach.bottom = Math.max(reach.bottom, around + y);
  }
  return reach;
}

export interface DeviceBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function widen(box: DeviceBox, reach: Reach): DeviceBox {
  return { left: box.left - reach.left, top: box.top - reach.top, right: box.right + reach.right, bottom: box.bottom + reach.bottom };
}

const meet = (a: DeviceBox, b: DeviceBox) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * The cards whose drawing (box and shadow) lies over another card's box: the
 * order they are drawn in shows. Sorted by left edge and swept.
 */
export function overlapping(boxes: readonly DeviceBox[], reaches: readonly Reach[]): Set<number> {
  const drawn = boxes.map((box, index) => widen(box, reaches[index]));
  const order = boxes.map((_, index) => index).sort((a, b) => drawn[a].left - drawn[b].left);
  const touching = new Set<number>();
  for (let at = 0; at < order.length; at += 1) {
    const a = order[at];
    for (let next = at + 1; next < order.length && drawn[order[next]].left < drawn[a].right; next += 1) {
      const b = order[next];
      if (meet(drawn[a], boxes[b]) || meet(boxes[a], drawn[b])) {
        touching.add(a);
        touching.add(b);
      }
    }
  }
  return touching;
}

export interface StampDraw {
  /** The copy's box on the sheet and on the image, in device pixels. */
  sx: number;
  sy: number;
  dx: number;
  dy: number;
  width: number;
  height: number;
}

export interface StampPlan {
  /** The copies drawn from a stamp; the passes leave them out. */
  stamped: Set<HTMLElement>;
  /** One copy per look and place on the pixel grid, placed on a sheet of `width` by `height` CSS pixels. */
  sheet: { copies: HTMLElement[]; width: number; height: number };
  draws: StampDraw[];
  /** The stamped cards' titles, placed on the page as elements of their own. */
  titles: HTMLElement[];
}

export const NO_STAMPS: StampPlan = { stamped: new Set(), sheet: { copies: [], width: 0, height: 0 }, draws: [], titles: [] };

/**
 * What a copy looks like, apart from its place, its title's words and what
 * draws nothing: its markup, and where each of its elements is laid out
 * (which a title's length could change).
 */
function lookOf(copy: HTMLElement, title: HTMLElement | null): string {
  const clone = copy.cloneNode(true) as HTMLElement;
  clone.style.left = '';
  clone.style.top = '';
  for (const element of [clone, ...clone.querySelectorAll('*')]) {
    for (const attribute of [...element.attributes]) if (UNDRAWN_ATTRIBUTE.test(attribute.name)) element.removeAttribute(attribute.name);
  }
  const words = clone.querySelector('.task-title');
  if (words) words.textContent = '';
  const origin = copy.getBoundingClientRect();
  const places = [origin.width, origin.height];
  for (const element of copy.querySelectorAll('*')) {
    if (title?.contains(element)) continue;
    const box = element.getBoundingClientRect();
    places.push(box.left - origin.left, box.top - origin.top, box.width, box.height);
  }
  return `${places.map((value) => Math.round(value * 100)).join(',')}|${clone.outerHTML}`;
}

/** Whether a copy can be drawn from a stamp, whatever else is around it. */
function stampable(copy: HTMLElement, view: Window): boolean {
  const titles = copy.querySelectorAll('.task-title');
  return (
    titles.length <= 1 &&
    !copy.querySelector(`${SCROLLED_SELECTOR}, .image-node-body, canvas, video`) &&
    view.getComputedStyle(copy).opacity === '1'
  );
}

/** A title drawn on its own: where it was, with the styles it took from the card. */
function detachedTitle(title: HTMLElement, origin: DOMRect, view: Window): HTMLElement {
  const box = title.getBoundingClientRect();
  const style = view.getComputedStyle(title);
  const copy = title.cloneNode(true) as HTMLElement;
  for (const name of TITLE_INHERITED) copy.style.setProperty(name, style.getPropertyValue(name));
  Object.assign(copy.style, {
    position: 'absolute',
    boxSizing: 'border-box',
    margin: '0',
    left: `${box.left - origin.left}px`,
    top: `${box.top - origin.top}px`,
    width: `${box.width}px`,
    height: `${box.height}px`,
    minWidth: '0',
    maxWidth: 'none',
    zIndex: '3',
  });
  return copy;
}

/**
 * Plans which task card copies on the page `container` (laid out, at CSS
 * pixels that the image draws at `scale`) are drawn from stamps.
 */
export function planStamps(container: HTMLElement, copies: readonly HTMLElement[], scale: number): StampPlan {
  const view = container.ownerDocument.defaultView;
  if (!view || copies.length < 2) return NO_STAMPS;
  const origin = container.getBoundingClientRect();
  const boxes = copies.map((copy) => copy.getBoundingClientRect());

  // Looks shared by two cards or more, with each one's shadow.
  const groups = new Map<string, number[]>();
  const looks = copies.map((copy, index) => {
    if (!stampable(copy, view)) return undefined;
    const look = lookOf(copy, copy.querySelector<HTMLElement>('.task-title'));
    const members = groups.get(look);
    if (members) members.push(index);
    else groups.set(look, [index]);
    return look;
  });
  // How far each look's shadows reach past its box, in device pixels.
  const reachOf = new Map<string, Reach>();
  const widest = { ...NO_REACH };
  for (const [look, members] of groups) {
    if (members.length < 2) continue;
    const first = copies[members[0]];
    const outer = boxes[members[0]];
    const reach = { left: EDGE, top: EDGE, right: EDGE, bottom: EDGE };
    for (const element of [first, ...first.querySelectorAll('*')]) {
      const shadow = shadowReach(view.getComputedStyle(element).boxShadow);
      // Parts drawn past the card's box (its ports), with their own shadows.
      const inner = element.getBoundingClientRect();
      const own = {
        left: Math.max(0, outer.left - inner.left + shadow.left),
        top: Math.max(0, outer.top - inner.top + shadow.top),
        right: Math.max(0, inner.right - outer.right + shadow.right),
        bottom: Math.max(0, inner.bottom - outer.bottom + shadow.bottom),
      };
      for (const side of ['left', 'top', 'right', 'bottom'] as const) {
        reach[side] = Math.max(reach[side], own[side] * scale + EDGE);
        widest[side] = Math.max(widest[side], reach[side]);
      }
    }
    reachOf.set(look, reach);
  }
  if (reachOf.size === 0) return NO_STAMPS;

  // No stamp may lie over or under another card; a card drawn as before is
  // taken to cast the widest shadow known.
  const deviceBoxes = boxes.map((box) => ({
    left: (box.left - origin.left) * scale,
    top: (box.top - origin.top) * scale,
    right: (box.right - origin.left) * scale,
    bottom: (box.bottom - origin.top) * scale,
  }));
  const crowded = overlapping(
    deviceBoxes,
    looks.map((look) => reachOf.get(look ?? '') ?? widest),
  );

  const stamped = new Set<HTMLElement>();
  const draws: StampDraw[] = [];
  const titles: HTMLElement[] = [];
  const sheetCopies: HTMLElement[] = [];
  const variants = new Map<string, { x: number; y: number }>();
  let cursor = { x: 0, y: 0, row: 0 };
  let sheetWidth = 0;
  for (const [look, members] of groups) {
    const reach = reachOf.get(look);
    if (reach === undefined) continue;
    const eligible = members.filter((index) => !crowded.has(index));
    if (eligible.length < 2) continue;
    const pad = Math.ceil(Math.max(reach.left, reach.top, reach.right, reach.bottom));
    for (const index of eligible) {
      const copy = copies[index];
      const box = boxes[index];
      const at = placementOf((box.left - origin.left) * scale, (box.top - origin.top) * scale);
      const width = Math.ceil(box.width * scale + 1) + 2 * pad;
      const height = Math.ceil(box.height * scale + 1) + 2 * pad;
      const variant = `${at.phaseX},${at.phaseY}|${look}`;
      let cell = variants.get(variant);
      if (!cell) {
        if (cursor.x > 0 && cursor.x + width > SHEET_WIDTH) cursor = { x: 0, y: cursor.y + cursor.row, row: 0 };
        cell = { x: cursor.x, y: cursor.y };
        cursor = { x: cursor.x + width, y: cursor.y, row: Math.max(cursor.row, height) };
        sheetWidth = Math.max(sheetWidth, cursor.x);
        variants.set(variant, cell);
        const prototype = copy.cloneNode(true) as HTMLElement;
        prototype.style.left = `${(cell.x + pad + at.phaseX) / scale}px`;
        prototype.style.top = `${(cell.y + pad + at.phaseY) / scale}px`;
        const words = prototype.querySelector<HTMLElement>('.task-title');
        if (words) words.style.visibility = 'hidden';
        sheetCopies.push(prototype);
      }
      draws.push({ sx: cell.x, sy: cell.y, dx: at.x - pad, dy: at.y - pad, width, height });
      const title = copy.querySelector<HTMLElement>('.task-title');
      if (title) titles.push(detachedTitle(title, origin, view));
      stamped.add(copy);
    }
  }
  if (stamped.size === 0) return NO_STAMPS;
  return { stamped, sheet: { copies: sheetCopies, width: sheetWidth / scale, height: (cursor.y + cursor.row) / scale }, draws, titles };
}
