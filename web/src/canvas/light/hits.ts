// Hit tests of what the light layer paints: the wire or card under a point,
// and the painted wires and cards in window points for the canvas's wire hit
// tests. Free of the canvas library, so the editor's commands can use them.
import { NOTHING_PAINTED, segmentCount, type PaintedItems, type Point, type SampledPath } from '../wires/hitGeometry';
import { WIRE_INTERACTION_WIDTH } from '../wires/projection';
import { LIGHT_LAYER_SELECTOR, type Cubic, type LightCard, type LightLayerElement, type LightScene, type LightWire } from './sceneTypes';

/** The point of a curve at `t`. */
export function pointOnCubic(curve: Cubic, t: number): Point {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return {
    x: a * curve[0] + b * curve[2] + c * curve[4] + d * curve[6],
    y: a * curve[1] + b * curve[3] + c * curve[5] + d * curve[7],
  };
}

/** The length of the control polygon: at least the curve's length. */
function controlLength(curve: Cubic): number {
  return (
    Math.hypot(curve[2] - curve[0], curve[3] - curve[1]) +
    Math.hypot(curve[4] - curve[2], curve[5] - curve[3]) +
    Math.hypot(curve[6] - curve[4], curve[7] - curve[5])
  );
}

/**
 * Visits consecutive segments of a lane's curve, mapped by `map`, about one
 * per 6 screen pixels at `zoom`, until the visitor answers true.
 */
export function sampleLane(curve: Cubic, zoom: number, map: (point: Point) => Point, visit: (from: Point, to: Point) => boolean): void {
  const count = segmentCount(controlLength(curve), zoom);
  let previous = map(pointOnCubic(curve, 0));
  for (let index = 1; index <= count; index += 1) {
    const next = map(pointOnCubic(curve, index / count));
    if (visit(previous, next)) return;
    previous = next;
  }
}

function distanceSquared(point: Point, from: Point, to: Point): number {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((point.x - from.x) * dx + (point.y - from.y) * dy) / length));
  const ox = from.x + t * dx - point.x;
  const oy = from.y + t * dy - point.y;
  return ox * ox + oy * oy;
}

const same = (point: Point) => point;

/**
 * The wire whose pointer band (as wide as a drawn wire's, in flow units) lies
 * under a flow point; the topmost, that is the last drawn, wins.
 */
export function wireAtPoint(scene: LightScene, point: Point): LightWire | undefined {
  const half = WIRE_INTERACTION_WIDTH / 2;
  const zoom = scene.transform[2];
  for (let index = scene.wires.length - 1; index >= 0; index -= 1) {
    const wire = scene.wires[index];
    const { box } = wire;
    if (point.x < box.x - half || point.x > box.x + box.width + half || point.y < box.y - half || point.y > box.y + box.height + half) continue;
    let hit = false;
    for (const lane of wire.lanes) {
      sampleLane(lane.curve, zoom, same, (from, to) => (hit = distanceSquared(point, from, to) <= half * half));
      if (hit) return wire;
    }
  }
  return undefined;
}

/**
 * What a scene shows, in window points for the hit tests: `origin` is the
 * window point of the canvas's top-left corner.
 */
export function sceneHitItems(scene: LightScene, origin: Point): PaintedItems {
  const [x, y, zoom] = scene.transform;
  const cards = [...scene.cards.values()].map((card) => ({
    id: card.id,
    box: {
      left: origin.x + x + card.x * zoom,
      top: origin.y + y + card.y * zoom,
      right: origin.x + x + (card.x + card.width) * zoom,
      bottom: origin.y + y + (card.y + card.height) * zoom,
    },
  }));
  return { wires: sceneWirePaths(scene, origin), cards };
}

function* sceneWirePaths(scene: LightScene, origin: Point): Generator<SampledPath> {
  const [x, y, zoom] = scene.transform;
  const toScreen = (point: Point): Point => ({ x: origin.x + x + point.x * zoom, y: origin.y + y + point.y * zoom });
  for (const wire of scene.wires) {
    const { box } = wire;
    const screenBox = {
      left: origin.x + x + box.x * zoom,
      top: origin.y + y + box.y * zoom,
      right: origin.x + x + (box.x + box.width) * zoom,
      bottom: origin.y + y + (box.y + box.height) * zoom,
    };
    for (const lane of wire.lanes) {
      yield { id: wire.id, box: screenBox, sample: (visit) => sampleLane(lane.curve, zoom, toScreen, visit) };
    }
  }
}

/** The card under a flow point: the last painted, which lies on top. */
export function cardAtPoint(scene: LightScene, point: Point): LightCard | undefined {
  let found: LightCard | undefined;
  for (const card of scene.cards.values()) {
    if (point.x >= card.x && point.x <= card.x + card.width && point.y >= card.y && point.y <= card.y + card.height) found = card;
  }
  return found;
}

/** What the light layer inside an element (the canvas or around it) paints, for the hit tests. */
export function lightPainted(element: Element): PaintedItems {
  const layer = element.querySelector<LightLayerElement>(LIGHT_LAYER_SELECTOR);
  const scene = layer?.scene;
  const flow = layer?.closest('.react-flow');
  if (!scene || !flow) return NOTHING_PAINTED;
  const { left, top } = flow.getBoundingClientRect();
  return sceneHitItems(scene, { x: left, y: top });
}
