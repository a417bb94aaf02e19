// What the light layer draws: below the light-card zoom the canvas paints
// the light cards and the wires into one bitmap instead of one element per
// card and one path per wire. The scene is worked out from the same records
// the canvas library gets, in flow units; the hit tests of wires read it.
import { Position, type NodeHandle } from '@xyflow/react';
import type { Box, TaskData } from '../../model/records';
import { nodeTitle } from '../../model/factories';
import { changedPlaces } from '../../editing/listChanges';
import { wireLanes } from '../wires/lanes';
import type { WireEdgeRecord } from '../wires/projection';
import type { Point } from '../wires/hitGeometry';
import { titleLine, type TitleFont } from './titles';
import type { Cubic, LightCard, LightLane, LightScene, LightWire } from './sceneTypes';

/** A drawn node record, as far as the layer reads it: what the canvas library would get. */
export interface SceneNode {
  id: string;
  type?: string;
  hidden?: boolean;
  selected?: boolean;
  style?: { opacity?: number | string };
  /** The drawn size. */
  measured?: { width?: number; height?: number };
  handles?: readonly NodeHandle[];
  data: unknown;
}

export interface SceneInput {
  /** Every drawn node, in drawing order. */
  nodes: readonly SceneNode[];
  /** Where each node is on the canvas (its position plus its frames'). */
  positions: ReadonlyMap<string, Point>;
  edges: readonly WireEdgeRecord[];
  /** The flow area in view. */
  view: Box;
  transform: readonly [number, number, number];
  /** Cards the canvas draws whole right now (one being edited). */
  whole: ReadonlySet<string>;
  font: TitleFont;
}

/** A chevron reaches this far from its wire's end, in flow units. */
const MARKER_REACH = 12;

function meets(box: Box, view: Box): boolean {
  return box.x <= view.x + view.width && view.x <= box.x + box.width && box.y <= view.y + view.height && view.y <= box.y + box.height;
}

/** The heading is left out only for an expanded table that hides its title. */
function showsTitle(data: TaskData): boolean {
  return data.collapsed || data.kind !== 'table' || data.table?.showTitle !== false;
}

/** The point the canvas library joins a wire to on a handle of a node at `at`. */
function handlePoint(at: Point, handle: NodeHandle): Point {
  const x = at.x + handle.x;
  const y = at.y + handle.y;
  const width = handle.width ?? 1;
  const height = handle.height ?? 1;
  switch (handle.position) {
    case Position.Top:
      return { x: x + width / 2, y };
    case Position.Right:
      return { x: x + width, y: y + height / 2 };
    case Position.Bottom:
      return { x: x + width / 2, y: y + height };
    default:
      return { x, y: y + height / 2 };
  }
}

function findHandle(handles: readonly NodeHandle[], id: string | null | undefined): NodeHandle | undefined {
  return id ? handles.find((handle) => handle.id === id) : handles[0];
}

const NUMBER = /-?\d*\.?\d+(?:e[-+]?\d+)?/gi;

/** The curve of a path drawn by `getBezierPath`: "M x,y C x,y x,y x,y". */
function cubicOf(path: string): Cubic {
  const numbers = path.match(NUMBER)!.map(Number);
  return numbers.slice(0, 8) as unknown as Cubic;
}

function curveBox(lanes: readonly LightLane[]): Box {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const { curve } of lanes) {
    for (let index = 0; index < 8; index += 2) {
      left = Math.min(left, curve[index]);
      right = Math.max(right, curve[index]);
      top = Math.min(top, curve[index + 1]);
      bottom = Math.max(bottom, curve[index + 1]);
    }
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** One wire's drawing and what it was made from. */
interface WireEntry {
  edge: WireEdgeRecord;
  source: SceneNode;
  target: SceneNode;
  sourceAt: Point;
  targetAt: Point;
  wire: LightWire;
  /** The last scene that drew it. */
  pass: number;
}

/** One card's drawing and what it was made from. */
interface CardEntry {
  at: Point;
  font: TitleFont;
  card: LightCard;
}

function splitHandles(node: SceneNode): { source: NodeHandle[]; target: NodeHandle[] } {
  const handles = node.handles ?? [];
  return { source: handles.filter((handle) => handle.type === 'source'), target: handles.filter((handle) => handle.type === 'target') };
}

function drawWire(edge: WireEdgeRecord, source: SceneNode, sourceAt: Point, target: SceneNode, targetAt: Point): LightWire | undefined {
  if (!edge.data) return undefined;
  const output = findHandle(splitHandles(source).source, edge.sourceHandle);
  const input = findHandle(splitHandles(target).target, edge.targetHandle);
  if (!output || !input) return undefined;
  const from = handlePoint(sourceAt, output);
  const to = handlePoint(targetAt, input);
  const lanes = wireLanes(edge.data.arrow, {
    sourceX: from.x,
    sourceY: from.y,
    sourcePosition: output.position ?? Position.Bottom,
    targetX: to.x,
    targetY: to.y,
    targetPosition: input.position ?? Position.Top,
  }).map((lane): LightLane => ({ curve: cubicOf(lane.path), start: lane.start, end: lane.end }));
  const className = edge.className ?? '';
  return {
    id: edge.id,
    color: (edge.style as Record<string, string> | undefined)?.['--accent'] ?? '#b1b1b7',
    lanes,
    box: curveBox(lanes),
    dashed: className.includes('wire-different'),
    cut: className.includes('wire-cut'),
    selected: edge.selected === true,
    dropTarget: className.includes('wire-dot-target'),
    startAtDot: edge.data.dotSource,
    endAtDot: edge.data.dotTarget,
  };
}

const samePoint = (a: Point, b: Point) => a.x === b.x && a.y === b.y;

function sameLanes(a: readonly LightLane[], b: readonly LightLane[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((lane, index) => {
    const other = b[index];
    return lane.start === other.start && lane.end === other.end && lane.curve.every((value, at) => value === other.curve[at]);
  });
}

/** Drawn alike: a new record for an end node (its selection, say) leaves its wires as painted. */
function sameWire(a: LightWire, b: LightWire): boolean {
  return (
    a.id === b.id &&
    a.color === b.color &&
    a.dashed === b.dashed &&
    a.cut === b.cut &&
    a.selected === b.selected &&
    a.dropTarget === b.dropTarget &&
    a.startAtDot === b.startAtDot &&
    a.endAtDot === b.endAtDot &&
    sameLanes(a.lanes, b.lanes)
  );
}

function sameMembers(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a === b) return true;
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

/** Whether two inputs draw the same wires in the same view; positions may differ where node records did. */
function sameFrame(a: SceneInput, b: SceneInput): boolean {
  return (
    a.edges === b.edges &&
    sameMembers(a.whole, b.whole) &&
    a.font === b.font &&
    a.view.x === b.view.x &&
    a.view.y === b.view.y &&
    a.view.width === b.view.width &&
    a.view.height === b.view.height &&
    a.transform[0] === b.transform[0] &&
    a.transform[1] === b.transform[1] &&
    a.transform[2] === b.transform[2]
  );
}

export interface SceneBuilderOptions {
  /** Patch the last scene when only a few node records changed (on unless turned off, as tests compare both ways). */
  patches?: boolean;
}

/**
 * Builds scenes for one canvas. A card or wire whose record and place are
 * unchanged keeps its drawing object, so panning and an edit redo only what
 * changed, and comparing two scenes finds what to paint again. When only a
 * few node records changed since the last scene (a selection, a renamed or
 * moved node) and nothing else did, the last scene is patched rather than
 * built from every node and wire, and the patch says what it replaced.
 */
export function createSceneBuilder(options: SceneBuilderOptions = {}): (input: SceneInput) => LightScene {
  const patches = options.patches ?? true;
  // Kept from scene to scene and updated in place: most of a large canvas stays as it was.
  const wireEntries = new Map<string, WireEntry>();
  const cardEntries = new WeakMap<SceneNode, CardEntry>();
  const nodesById = new Map<string, SceneNode>();
  let indexed: readonly SceneNode[] | undefined;
  let pass = 0;
  let last: { input: SceneInput; scene: LightScene; slots?: Map<string, number> } | undefined;

  const cardOf = (node: SceneNode, { positions, view, whole, font }: SceneInput): LightCard | undefined => {
    if (node.type !== 'task' || node.hidden || whole.has(node.id)) return undefined;
    const data = node.data as TaskData;
    if (data.kind === 'dot') return undefined;
    const at = positions.get(node.id);
    const width = node.measured?.width ?? 0;
    const height = node.measured?.height ?? 0;
    if (!at || !width || !height) return undefined;
    if (at.x > view.x + view.width || view.x > at.x + width || at.y > view.y + view.height || view.y > at.y + height) return undefined;
    let entry = cardEntries.get(node);
    if (!entry || !samePoint(entry.at, at) || entry.font !== font) {
      const title = showsTitle(data) ? nodeTitle(data) : undefined;
      entry = {
        at: { x: at.x, y: at.y },
        font,
        card: {
          id: node.id,
          x: at.x,
          y: at.y,
          width,
          height,
          color: data.color,
          title,
          line: title === undefined ? undefined : titleLine(title, width, font),
          selected: node.selected === true,
          opacity: Number(node.style?.opacity ?? 1),
        },
      };
      cardEntries.set(node, entry);
    }
    return entry.card;
  };

  /** The wire's entry, drawn again when its record, an end's record or an end's place changed; undefined when it is not drawn. */
  const wireOf = (edge: WireEdgeRecord, positions: ReadonlyMap<string, Point>): WireEntry | undefined => {
    const source = nodesById.get(edge.source);
    const target = nodesById.get(edge.target);
    const sourceAt = positions.get(edge.source);
    const targetAt = positions.get(edge.target);
    if (edge.hidden || !source || !target || !sourceAt || !targetAt || source.hidden || target.hidden) {
      wireEntries.delete(edge.id);
      return undefined;
    }
    const entry = wireEntries.get(edge.id);
    if (
      entry &&
      entry.edge === edge &&
      entry.source === source &&
      entry.target === target &&
      samePoint(entry.sourceAt, sourceAt) &&
      samePoint(entry.targetAt, targetAt)
    ) {
      return entry;
    }
    const drawn = drawWire(edge, source, sourceAt, target, targetAt);
    if (!drawn) {
      wireEntries.delete(edge.id);
      return undefined;
    }
    const wire = entry && sameWire(entry.wire, drawn) ? entry.wire : drawn;
    const fresh = { edge, source, target, sourceAt: { ...sourceAt }, targetAt: { ...targetAt }, wire, pass };
    wireEntries.set(edge.id, fresh);
    return fresh;
  };

  // The chevrons and the pointer band reach past the curve's control box.
  const reachOf = (view: Box): Box => ({
    x: view.x - MARKER_REACH,
    y: view.y - MARKER_REACH,
    width: view.width + 2 * MARKER_REACH,
    height: view.height + 2 * MARKER_REACH,
  });

  /** The last scene with the changed node records worked in; undefined where that would change which cards or wires are drawn. */
  const patch = (before: NonNullable<typeof last>, input: SceneInput): LightScene | undefined => {
    const { nodes } = input;
    const places = sameFrame(before.input, input) ? changedPlaces(before.input.nodes, nodes) : undefined;
    if (!places) return undefined;
    // Places come from the records: only a replaced record's node can have moved (a nudge, a drag step), unless it
    // is a frame, which moves its members with it.
    if (input.positions !== before.input.positions && places.some((index) => nodes[index].type === 'frame' || before.input.nodes[index].type === 'frame')) {
      return undefined;
    }
    const changed = places.map((index) => nodes[index]);
    const cards: [LightCard, LightCard][] = [];
    for (const node of changed) {
      nodesById.set(node.id, node);
      const old = before.scene.cards.get(node.id);
      const card = cardOf(node, input);
      if (!old !== !card) return undefined;
      if (old && card && old !== card) cards.push([old, card]);
    }
    indexed = nodes;
    const wires: [LightWire, LightWire][] = [];
    if (changed.length > 0) {
      const ids = new Set(changed.map((node) => node.id));
      const reach = reachOf(input.view);
      for (const edge of input.edges) {
        if (!ids.has(edge.source) && !ids.has(edge.target)) continue;
        const old = wireEntries.get(edge.id)?.wire;
        const entry = wireOf(edge, input.positions);
        const shown = old !== undefined && meets(old.box, reach);
        if (!entry || shown !== meets(entry.wire.box, reach)) return undefined;
        entry.pass = pass;
        if (shown && old !== entry.wire) wires.push([old, entry.wire]);
      }
    }
    let nextCards = before.scene.cards;
    if (cards.length > 0) {
      nextCards = new Map(nextCards);
      for (const [, card] of cards) nextCards.set(card.id, card);
    }
    let nextWires = before.scene.wires;
    if (wires.length > 0) {
      before.slots ??= new Map(nextWires.map((wire, index) => [wire.id, index]));
      nextWires = nextWires.slice();
      for (const [, wire] of wires) nextWires[before.slots.get(wire.id)!] = wire;
    }
    // Only the newest scene names the one it patched, so scenes never chain.
    delete before.scene.patch;
    const scene: LightScene = { transform: input.transform, cards: nextCards, wires: nextWires, patch: { of: before.scene, cards, wires } };
    last = { input, scene, slots: before.slots };
    return scene;
  };

  return (input) => {
    const patched = patches && last ? patch(last, input) : undefined;
    if (patched) return patched;
    if (indexed !== input.nodes) {
      for (const node of input.nodes) if (nodesById.get(node.id) !== node) nodesById.set(node.id, node);
      // Ids are unique: one entry too many means a node left.
      if (nodesById.size !== input.nodes.length) {
        nodesById.clear();
        for (const node of input.nodes) nodesById.set(node.id, node);
      }
      indexed = input.nodes;
    }
    const cards = new Map<string, LightCard>();
    for (const node of input.nodes) {
      const card = cardOf(node, input);
      if (card) cards.set(node.id, card);
    }

    pass += 1;
    let kept = 0;
    const wires: LightWire[] = [];
    const reach = reachOf(input.view);
    for (const edge of input.edges) {
      const entry = wireOf(edge, input.positions);
      if (!entry) continue;
      entry.pass = pass;
      kept += 1;
      if (meets(entry.wire.box, reach)) wires.push(entry.wire);
    }
    if (kept < wireEntries.size) for (const [id, entry] of wireEntries) if (entry.pass !== pass) wireEntries.delete(id);
    if (last) delete last.scene.patch;
    const scene: LightScene = { transform: input.transform, cards, wires };
    last = { input, scene };
    return scene;
  };
}
