// Painting a light scene into the layer's bitmap, as the stylesheet draws the
// same cards and wires: the card look for the light card (box, heading, title,
// border overlay) and wires.css with the chevron markers for the wires.
import { CARD_LOOK } from '../cards/cardLook';
import { cardColors } from './colors';
import type { Box } from '../../model/records';
import type { Point } from '../wires/hitGeometry';
import type { Cubic, LightCard, LightScene, LightWire, ScenePatch } from './sceneTypes';
import { TITLE_LEFT, titleFontString, type TitleFont } from './titles';

const WIRE = Object.freeze({ width: 2.35, strong: 3.3, dropTarget: 4, opacity: 0.83, cutOpacity: 0.5, dash: [7, 5] });
const MARKER = Object.freeze({ width: 2.6, dotInset: 5 });

export interface DrawOptions {
  /** The bitmap covers the pane: CSS pixels and device pixels per CSS pixel. */
  width: number;
  height: number;
  ratio: number;
  font: TitleFont;
  /** The wire under the pointer, drawn as a hovered wire. */
  hovered?: string;
}

function traceCard(context: CanvasRenderingContext2D, card: LightCard): void {
  const { x, y, width, height } = card;
  context.beginPath();
  context.roundRect(x, y, width, height, CARD_LOOK.radius);
  const colors = cardColors(card.color);
  context.fillStyle = colors.body;
  context.fill();
  if (card.title !== undefined && card.line) {
    const heading = Math.min(CARD_LOOK.headingHeight, height);
    const radius = CARD_LOOK.radius;
    context.beginPath();
    context.roundRect(x, y, width, heading, heading < height ? [radius, radius, 0, 0] : radius);
    context.fillStyle = colors.heading;
    context.fill();
    context.fillStyle = CARD_LOOK.text;
    context.fillText(card.line.text, x + TITLE_LEFT, y + card.line.baseline);
  }
  // The border is an overlay inside the box, wider and in the selection colour when selected.
  const line = card.selected ? CARD_LOOK.selectedBorderWidth : CARD_LOOK.borderWidth;
  context.beginPath();
  context.roundRect(x + line / 2, y + line / 2, width - line, height - line, CARD_LOOK.radius - line / 2);
  context.lineWidth = line;
  context.strokeStyle = card.selected ? CARD_LOOK.selectedBorder : colors.border;
  context.stroke();
}

let scratch: HTMLCanvasElement | undefined;

/** A card with an opacity is composed apart and laid on as one, as the page does. */
function drawTranslucentCard(context: CanvasRenderingContext2D, card: LightCard, scale: number, offset: { x: number; y: number }, font: string): void {
  const left = card.x * scale + offset.x;
  const top = card.y * scale + offset.y;
  const pixelLeft = Math.floor(left);
  const pixelTop = Math.floor(top);
  const width = Math.ceil(left + card.width * scale) - pixelLeft + 1;
  const height = Math.ceil(top + card.height * scale) - pixelTop + 1;
  if (width <= 0 || height <= 0) return;
  scratch ??= document.createElement('canvas');
  if (scratch.width < width) scratch.width = width;
  if (scratch.height < height) scratch.height = height;
  const aside = scratch.getContext('2d');
  if (!aside) return;
  aside.setTransform(1, 0, 0, 1, 0, 0);
  aside.clearRect(0, 0, width, height);
  aside.setTransform(scale, 0, 0, scale, left - pixelLeft - card.x * scale, top - pixelTop - card.y * scale);
  aside.font = font;
  traceCard(aside, card);
  context.save();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalAlpha = card.opacity;
  context.drawImage(scratch, 0, 0, width, height, pixelLeft, pixelTop, width, height);
  context.restore();
}

/** The chevron of an arrow marker: tip at the origin, pointing along +x. */
function traceChevron(context: CanvasRenderingContext2D, inset: number): void {
  context.moveTo(-6.5 - inset, -6.5);
  context.lineTo(-inset, 0);
  context.lineTo(-6.5 - inset, 6.5);
  context.moveTo(-5 - inset, 0);
  context.lineTo(-inset, 0);
}

/** Direction of a marker at a curve's end; at its start, turned back toward the output. */
function markerAngle(curve: Cubic, atEnd: boolean): number {
  const [x0, y0, x1, y1, x2, y2, x3, y3] = curve;
  if (atEnd) {
    for (const [x, y] of [
      [x2, y2],
      [x1, y1],
      [x0, y0],
    ]) {
      if (x !== x3 || y !== y3) return Math.atan2(y3 - y, x3 - x);
    }
    return 0;
  }
  for (const [x, y] of [
    [x1, y1],
    [x2, y2],
    [x3, y3],
  ]) {
    if (x !== x0 || y !== y0) return Math.atan2(y0 - y, x0 - x);
  }
  return Math.PI;
}

function drawMarker(context: CanvasRenderingContext2D, curve: Cubic, atEnd: boolean, atDot: boolean): void {
  const x = atEnd ? curve[6] : curve[0];
  const y = atEnd ? curve[7] : curve[1];
  const angle = markerAngle(curve, atEnd);
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  const base = context.getTransform();
  context.transform(cos, sin, -sin, cos, x, y);
  context.beginPath();
  traceChevron(context, atDot ? MARKER.dotInset : 0);
  context.stroke();
  context.setTransform(base);
}

function drawWire(context: CanvasRenderingContext2D, wire: LightWire, hovered: boolean): void {
  const strong = wire.selected || hovered;
  context.globalAlpha = (wire.dropTarget || strong ? 1 : WIRE.opacity) * (wire.cut ? WIRE.cutOpacity : 1);
  context.strokeStyle = wire.color;
  context.lineWidth = wire.dropTarget ? WIRE.dropTarget : strong ? WIRE.strong : WIRE.width;
  context.lineCap = 'butt';
  context.lineJoin = 'miter';
  context.setLineDash(wire.dashed ? WIRE.dash : []);
  context.beginPath();
  for (const { curve } of wire.lanes) {
    context.moveTo(curve[0], curve[1]);
    context.bezierCurveTo(curve[2], curve[3], curve[4], curve[5], curve[6], curve[7]);
  }
  context.stroke();
  const markers = wire.lanes.some((lane) => lane.start || lane.end);
  if (!markers) return;
  context.setLineDash([]);
  context.lineWidth = MARKER.width;
  context.lineCap = 'round';
  context.lineJoin = 'round';
  for (const lane of wire.lanes) {
    if (lane.start) drawMarker(context, lane.curve, false, wire.startAtDot);
    if (lane.end) drawMarker(context, lane.curve, true, wire.endAtDot);
  }
}

/** A scene as painted, with how. */
export interface Painted {
  scene: LightScene;
  options: DrawOptions;
}

/** A rectangle of device pixels. */
export interface PixelRect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** How far past a wire's curve box its strokes and chevrons reach, in flow units. */
const WIRE_REACH = 12;
/** Above this share of the bitmap changed, all of it is painted again. */
const PARTIAL_LIMIT = 0.4;
const MAX_PARTS = 64;

function pixelRect(box: Box, reach: number, scale: number, offset: Point): PixelRect {
  return {
    left: Math.floor((box.x - reach) * scale + offset.x) - 1,
    top: Math.floor((box.y - reach) * scale + offset.y) - 1,
    right: Math.ceil((box.x + box.width + reach) * scale + offset.x) + 1,
    bottom: Math.ceil((box.y + box.height + reach) * scale + offset.y) + 1,
  };
}

function sameView(before: Painted, scene: LightScene, options: DrawOptions): boolean {
  const [x, y, zoom] = scene.transform;
  const [bx, by, bzoom] = before.scene.transform;
  const a = before.options;
  return x === bx && y === by && zoom === bzoom && a.width === options.width && a.height === options.height && a.ratio === options.ratio && a.font === options.font;
}

/** What differs between what was painted and the scene, in device pixels; undefined when too much to paint in parts. */
export function changedParts(before: Painted, scene: LightScene, options: DrawOptions, scale: number, offset: Point): PixelRect[] | undefined {
  const parts: PixelRect[] = [];
  const card = (item: LightCard) => parts.push(pixelRect(item, 0, scale, offset));
  const wire = (item: LightWire) => parts.push(pixelRect(item.box, WIRE_REACH, scale, offset));
  let kept = 0;
  for (const [id, item] of scene.cards) {
    const old = before.scene.cards.get(id);
    if (old) kept += 1;
    if (old === item) continue;
    if (old) card(old);
    card(item);
  }
  if (kept < before.scene.cards.size) {
    for (const [id, old] of before.scene.cards) if (!scene.cards.has(id)) card(old);
  }
  const hovered = (id: string) => (id === options.hovered) !== (id === before.options.hovered);
  const oldList = before.scene.wires;
  const newList = scene.wires;
  // Mostly the same wires in the same order: matched by place, by id only past the first difference.
  let same = 0;
  while (same < newList.length && same < oldList.length && newList[same] === oldList[same]) same += 1;
  for (let index = 0; index < same; index += 1) if (hovered(newList[index].id)) wire(newList[index]);
  const oldWires = new Map<string, LightWire>();
  for (let index = same; index < oldList.length; index += 1) oldWires.set(oldList[index].id, oldList[index]);
  for (let index = same; index < newList.length; index += 1) {
    const item = newList[index];
    const old = oldWires.get(item.id);
    oldWires.delete(item.id);
    if (old === item && !hovered(item.id)) continue;
    if (old && old !== item) wire(old);
    wire(item);
  }
  for (const old of oldWires.values()) wire(old);
  return bounded(parts, options);
}

/** The places a patched scene changed, read from its patch rather than by comparing every card and wire. */
export function patchedParts(before: Painted, patch: ScenePatch, scene: LightScene, options: DrawOptions, scale: number, offset: Point): PixelRect[] | undefined {
  const parts: PixelRect[] = [];
  for (const pair of patch.cards) for (const item of pair) parts.push(pixelRect(item, 0, scale, offset));
  for (const pair of patch.wires) for (const item of pair) parts.push(pixelRect(item.box, WIRE_REACH, scale, offset));
  if (options.hovered !== before.options.hovered) {
    for (const item of scene.wires) {
      if (item.id === options.hovered || item.id === before.options.hovered) parts.push(pixelRect(item.box, WIRE_REACH, scale, offset));
    }
  }
  return bounded(parts, options);
}

function bounded(parts: PixelRect[], options: DrawOptions): PixelRect[] | undefined {
  if (parts.length > MAX_PARTS) return undefined;
  const area = parts.reduce((sum, part) => sum + (part.right - part.left) * (part.bottom - part.top), 0);
  return area > PARTIAL_LIMIT * options.width * options.height * options.ratio * options.ratio ? undefined : parts;
}

function partsToPaint(before: Painted, scene: LightScene, options: DrawOptions, scale: number, offset: Point): PixelRect[] | undefined {
  const { patch } = scene;
  return patch?.of === before.scene ? patchedParts(before, patch, scene, options, scale, offset) : changedParts(before, scene, options, scale, offset);
}

/**
 * Paints the scene: wires first, then cards in order, as the page stacks
 * them. Given what was painted last at the same view, only the places where
 * something changed are cleared and painted again.
 */
export function drawScene(canvas: HTMLCanvasElement, scene: LightScene, options: DrawOptions, before?: Painted): void {
  const { ratio } = options;
  const pixelWidth = Math.max(1, Math.round(options.width * ratio));
  const pixelHeight = Math.max(1, Math.round(options.height * ratio));
  const resized = canvas.width !== pixelWidth || canvas.height !== pixelHeight;
  if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
  if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
  const context = canvas.getContext('2d');
  if (!context) return;
  const [x, y, zoom] = scene.transform;
  const scale = zoom * ratio;
  const offset = { x: x * ratio, y: y * ratio };
  const parts = before && !resized && sameView(before, scene, options) ? partsToPaint(before, scene, options, scale, offset) : undefined;
  if (parts?.length === 0) return;

  context.save();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.globalAlpha = 1;
  if (parts) {
    context.beginPath();
    for (const part of parts) context.rect(part.left, part.top, part.right - part.left, part.bottom - part.top);
    context.clip();
    for (const part of parts) context.clearRect(part.left, part.top, part.right - part.left, part.bottom - part.top);
  } else {
    context.clearRect(0, 0, pixelWidth, pixelHeight);
  }
  // The changed places in flow units, tested without building a rectangle per card and wire.
  const flowParts = parts?.map((part) => ({
    left: (part.left - offset.x) / scale,
    top: (part.top - offset.y) / scale,
    right: (part.right - offset.x) / scale,
    bottom: (part.bottom - offset.y) / scale,
  }));
  const slack = 2 / scale;
  const inParts = (box: Box, reach: number) => {
    if (!flowParts) return true;
    const left = box.x - reach - slack;
    const top = box.y - reach - slack;
    const right = box.x + box.width + reach + slack;
    const bottom = box.y + box.height + reach + slack;
    for (const part of flowParts) if (left < part.right && part.left < right && top < part.bottom && part.top < bottom) return true;
    return false;
  };
  context.setTransform(scale, 0, 0, scale, offset.x, offset.y);

  for (const wire of scene.wires) if (inParts(wire.box, WIRE_REACH)) drawWire(context, wire, wire.id === options.hovered);

  context.globalAlpha = 1;
  context.setLineDash([]);
  context.lineCap = 'butt';
  context.lineJoin = 'miter';
  const font = titleFontString(options.font);
  context.font = font;
  context.textBaseline = 'alphabetic';
  for (const card of scene.cards.values()) {
    if (card.opacity <= 0 || !inParts(card, 0)) continue;
    if (card.opacity < 1) drawTranslucentCard(context, card, scale, offset, font);
    else traceCard(context, card);
  }
  context.restore();
}
