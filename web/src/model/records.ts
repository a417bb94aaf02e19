// Records of the document model as the editor holds and writes them, with the
// vocabularies and measures the rest of the editor shares. Records are plain
// immutable values: an edit always builds a new record.
import type { ImageReference } from './links';
import type { TableModel } from './table';
import { NODE_KINDS, type NodeKind, type NodeFormat, type NodeVersion, type ProjectFormat, type ProjectVersion } from './formats';

export { NODE_KINDS, type NodeKind };

export const ID_PATTERN = /^[a-z0-9_-]+$/i;
export const COLOR_PATTERN = /^#[0-9a-f]{6}$/i;

export const PORT_TYPES = ['int', 'float', 'string', 'list', 'dictionary', 'bytes'] as const;
export type PortType = (typeof PORT_TYPES)[number];

export const PORT_TYPE_COLORS: Readonly<Record<PortType, string>> = Object.freeze({
  int: '#eeb76b',
  float: '#7faaf5',
  string: '#ee8ba4',
  list: '#6edec4',
  dictionary: '#ae96f7',
  bytes: '#6fd5ef',
});

/** Fixed colours offered for nodes and frames; the first is the default. */
export const PALETTE = ['#6edec4', '#7faaf5', '#ae96f7', '#ee8ba4', '#eeb76b', '#9ba9bf'] as const;

export const NODE_GLYPHS = [
  'box',
  'source',
  'sliders',
  'filter',
  'merge',
  'math',
  'output',
  'package',
  'inlet',
  'outlet',
  'comment',
  'image',
  'table',
  'dot',
] as const;
export type NodeGlyph = (typeof NODE_GLYPHS)[number];

/** Arrow picker order. */
export const WIRE_ARROWS = ['none', 'reverse', 'forward', 'both', 'parallel'] as const;
export type WireArrow = (typeof WIRE_ARROWS)[number];
export const DEFAULT_WIRE_ARROW: WireArrow = 'forward';

export const BOUNDARY_KINDS = ['input', 'output'] as const;
export type BoundaryKind = (typeof BOUNDARY_KINDS)[number];

export const MIN_ZOOM = 0.12;
export const MAX_ZOOM = 3;

// Card geometry, in canvas pixels.
export const TASK_NODE_WIDTH = 224;
export const NODE_HEADER_HEIGHT = 46;
export const PORT_AREA_PADDING = 14;
export const PORT_ROW_HEIGHT = 28;
export const DOT_SIZE = 24;
export const DEFAULT_COMMENT_SIZE = Object.freeze({ width: 224, height: 154 });
export const MIN_COMMENT_SIZE = Object.freeze({ width: 150, height: 90 });
export const MIN_IMAGE_WIDTH = 150;
export const MIN_IMAGE_HEIGHT = 110;
export const DEFAULT_IMAGE_SIZE = Object.freeze({ width: 260, height: 200 });
export const FRAME_PADDING_X = 24;
export const FRAME_PADDING_TOP = 46;
export const FRAME_PADDING_BOTTOM = 24;

/**
 * A JSON text whose arrays and objects nest this deep or deeper is refused
 * before it is parsed (the host uses the same limit).
 */
export const MAX_JSON_DEPTH = 1024;
/**
 * Deepest nesting of packed nodes (a task node's subgraph inside another,
 * templates' subgraphs included). Readers and the writer refuse deeper
 * documents and the editor refuses every edit that would nest deeper, so no
 * walk can exhaust the stack.
 */
export const MAX_GRAPH_DEPTH = 64;

export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Box extends Position, Size {}

export interface Port {
  id: string;
  name: string;
  type: PortType;
}

export interface PortLists {
  inputs: Port[];
  outputs: Port[];
}

/** The only ports a comment or a dot may have; copy them before use. */
export const FIXED_PORTS: Readonly<Record<'comment' | 'dot', Readonly<PortLists>>> = Object.freeze({
  comment: Object.freeze({
    inputs: [Object.freeze({ id: 'comment-in', name: '', type: 'string' as PortType })],
    outputs: [Object.freeze({ id: 'comment-out', name: '', type: 'string' as PortType })],
  }),
  dot: Object.freeze({
    inputs: [Object.freeze({ id: 'dot-in', name: '', type: 'list' as PortType })],
    outputs: [Object.freeze({ id: 'dot-out', name: '', type: 'list' as PortType })],
  }),
});

/**
 * The body shared by a node file, a template and a task node's data.
 * `format` and `version` are always present once read; records built in
 * memory may leave them out and the writer fills them in.
 */
export interface NodeDefinition {
  format?: NodeFormat;
  version?: NodeVersion;
  title: string;
  kind: NodeKind;
  hidePortNames?: boolean;
  inEqualsOut?: boolean;
  originalPorts?: PortLists;
  note?: string;
  commentSize?: Size;
  image?: ImageReference;
  imageSize?: Size;
  table?: TableModel;
  tableSize?: Size;
  color: string;
  opacity: number;
  glyph: NodeGlyph;
  inputs: Port[];
  outputs: Port[];
  /** Present only on a packed node: its inside. */
  subgraph?: Graph;
}

/** A node file: a definition with its id. */
export interface NodeDefinitionFile extends NodeDefinition {
  id: string;
}

/** A project's own node template (a preset in the interface). */
export interface Template extends NodeDefinition {
  id: string;
  groupId?: string;
}

export interface TaskData extends NodeDefinition {
  collapsed: boolean;
  /** Marks the Input or Output node inside a packed node's subgraph. */
  boundary?: BoundaryKind;
  templateId?: string;
}

export interface TaskNode {
  id: string;
  type: 'task';
  /** Relative to the parent frame when there is one, else to the canvas. */
  position: Position;
  parentId?: string;
  data: TaskData;
  /** Canvas state only; never written. */
  selected?: boolean;
}

export interface FrameData {
  title: string;
  color: string;
  opacity: number;
  collapsed: boolean;
  /** True once the user resized the frame; a fitted frame then only grows. */
  manualSize: boolean;
}

export interface FrameNode {
  id: string;
  type: 'frame';
  position: Position;
  parentId?: string;
  width: number;
  height: number;
  data: FrameData;
  /** Canvas state only; never written. */
  selected?: boolean;
  /** Box of a frame being fitted; canvas state only, never written. */
  preview?: Box;
}

export type GraphNode = TaskNode | FrameNode;

export interface Wire {
  id: string;
  source: string;
  target: string;
  /** Id of an output port of the source. */
  sourceHandle: string;
  /** Id of an input port of the target. */
  targetHandle: string;
  arrow: WireArrow;
  /** Canvas state only; never written. */
  selected?: boolean;
}

export interface Viewport {
  x: number;
  y: number;
  zoom: number;
}

/** The main canvas, a further canvas, a packed node's inside or a copied fragment. */
export interface Graph {
  title?: string;
  nodes: GraphNode[];
  edges: Wire[];
  viewport?: Viewport;
}

/** A library folder in the interface. */
export interface LibraryGroup {
  id: string;
  title: string;
  path?: string;
}

export interface Canvas {
  id: string;
  title: string;
  graph: Graph;
}

/** The project file and the open project; its own graph is the main canvas. */
export interface ProjectDocument extends Graph {
  format: ProjectFormat;
  version: ProjectVersion;
  name: string;
  templates: Template[];
  libraryGroups: LibraryGroup[];
  customColors: string[];
  canvases: Canvas[];
}

/** Templates that some graphs refer to, with the groups they are filed under. */
export interface TemplateBundle {
  templates: Template[];
  libraryGroups: LibraryGroup[];
}
