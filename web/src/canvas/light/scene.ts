// What the light layer draws: below the light-card zoom the canvas paints
// the light cards and the wires into one bitmap instead of one element per
// card and one path per wire. The scene is worked out from the same records
// the canvas library gets, in flow units; the hit tests of wires read it.
import { Position, type NodeHandle } from '@xyflow/react';
import type { Box, TaskData } from '../../model/records';
import { nodeTitle } from '../../model/factories';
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

/**
 * Builds scenes for one canvas. A card or wire whose record and place are
 * unchanged keeps its drawing object, so panning and an edit redo only what
 * changed, and comparing two scenes finds what to paint again.
 */
export function createSceneBuilder(): (input: SceneInput) => LightScene {
  // Kept from scene to scene and updated in place: most of a large canvas stays as it was.
  const wireEntries = new Map<string, WireEntry>();
  const cardEntries = new WeakMap<SceneNode, CardEntry>();
  const nodesById = new Map<string, SceneNode>();
  let indexed: readonly SceneNode[] | undefined;
  let pass = 0;
  return (input) => {
    const { view, positions, whole, font } = input;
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
      if (node.type !== 'task' || node.hidden || whole.has(node.id)) continue;
      const data = node.data as TaskData;
      if (data.kind === 'dot') continue;
      const at = positions.get(node.id);
      const width = node.measured?.width ?? 0;
      const height = node.measured?.height ?? 0;
      if (!at || !width || !height) continue;
      if (at.x > view.x + view.width || view.x > at.x + width || at.y > view.y + view.height || view.y > at.y + height) continue;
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
      cards.set(node.id, entry.card);
    }

    pass += 1;
    let kept = 0;
    const wires: LightWire[] = [];
    // The chevrons and the pointer band reach past the curve's control box.
    const reach = { x: view.x - MARKER_REACH, y: view.y - MARKER_REACH, width: view.width + 2 * MARKER_REACH, height: view.height + 2 * MARKER_REACH };
    for (const edge of input.edges) {
      if (edge.hidden) continue;
      const source = nodesById.get(edge.source);
      const target = nodesById.get(edge.target);
      const sourceAt = positions.get(edge.source);
      const targetAt = positions.get(edge.target);
      if (!source || !target || !sourceAt || !targetAt || source.hidden || target.hidden) {
        wireEntries.delete(edge.id);
        continue;
      }
      let entry = wireEntries.get(edge.id);
      if (
        !entry ||
        entry.edge !== edge ||
        entry.source !== source ||
        entry.target !== target ||
        !samePoint(entry.sourceAt, sourceAt) ||
        !samePoint(entry.targetAt, targetAt)
      ) {
        const drawn = drawWire(edge, source, sourceAt, target, targetAt);
        if (!drawn) {
          wireEntries.delete(edge.id);
          continue;
        }
        const wire = entry && sameWire(entry.wire, drawn) ? entry.wire : drawn;
        entry = { edge, source, target, sourceAt: { ...sourceAt }, targetAt: { ...targetAt }, wire, pass };
        wireEntries.set(edge.id, entry);
      }
      entry.pass = pass;
      kept += 1;
      if (meets(entry.wire.box, reach)) wires.push(entry.wire);
    }
    if (kept < wireEntries.size) for (const [id, entry] of wireEntries) if (entry.pass !== pass) wireEntries.delete(id);
    return { transform: input.transform, cards, wires };
  };
}
