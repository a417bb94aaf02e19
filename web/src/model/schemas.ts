// Schemas of the document records. Objects keep only the keys they name (the
// rest is dropped), fill defaults and write keys in the order given here.
// TableModel and ImageReference are the strict exceptions.
import { z } from 'zod';
import { NODE_FORMAT, NODE_VERSION, NOT_A_NODE_MESSAGE, PROJECT_FORMAT, PROJECT_VERSION, versionMessage } from './formats';
import { imageReferenceSchema } from './links';
import { normalizeDefinition } from './readPorts';
import { UNKNOWN_NODE_TYPE_PREFIX, UNSUPPORTED_NODE_KIND_PREFIX } from './readMessages';
import {
  BOUNDARY_KINDS,
  COLOR_PATTERN,
  ID_PATTERN,
  MAX_ZOOM,
  MIN_COMMENT_SIZE,
  MIN_IMAGE_HEIGHT,
  MIN_IMAGE_WIDTH,
  MIN_ZOOM,
  NODE_GLYPHS,
  NODE_KINDS,
  PALETTE,
  PORT_TYPES,
  WIRE_ARROWS,
  DEFAULT_WIRE_ARROW,
  type FrameNode,
  type Graph,
  type GraphNode,
  type NodeDefinition,
  type ProjectDocument,
  type TaskData,
  type TaskNode,
  type Template,
} from './records';
import { tableModelSchema, tableSizeSchema } from './table';

export { tableSizeSchema, trackCountSchema } from './table';

export const idSchema = z.string().regex(ID_PATTERN);
export const colorSchema = z.string().regex(COLOR_PATTERN);
const trimmedTitleSchema = z.string().trim().min(1);

// "dictory" is an old misspelling that is still read.
export const portTypeSchema = z.enum([...PORT_TYPES, 'dictory']).transform((type) => (type === 'dictory' ? 'dictionary' : type));

export const portSchema = z.object({ id: idSchema, name: z.string(), type: portTypeSchema });

export const portListsSchema = z.object({ inputs: z.array(portSchema), outputs: z.array(portSchema) });

export const nodeKindSchema = z.enum(NODE_KINDS, { error: UNSUPPORTED_NODE_KIND_PREFIX });
export const nodeGlyphSchema = z.enum(NODE_GLYPHS);

export const commentSizeSchema = z.object({
  width: z.number().min(MIN_COMMENT_SIZE.width),
  height: z.number().min(MIN_COMMENT_SIZE.height),
});
export const imageSizeSchema = z.object({
  width: z.number().min(MIN_IMAGE_WIDTH),
  height: z.number().min(MIN_IMAGE_HEIGHT),
});

const definitionShape = {
  format: z.literal(NODE_FORMAT, { error: NOT_A_NODE_MESSAGE }).default(NODE_FORMAT),
  version: z.literal(NODE_VERSION, { error: (issue) => versionMessage('node', issue.input) }).default(NODE_VERSION),
  title: z.string(),
  kind: nodeKindSchema.default('io'),
  hidePortNames: z.boolean().optional(),
  inEqualsOut: z.boolean().optional(),
  originalPorts: portListsSchema.optional(),
  note: z.string().optional(),
  commentSize: commentSizeSchema.optional(),
  image: imageReferenceSchema.optional(),
  imageSize: imageSizeSchema.optional(),
  table: tableModelSchema.optional(),
  tableSize: tableSizeSchema.optional(),
  color: colorSchema,
  opacity: z.number().min(0).max(1).default(1),
  glyph: nodeGlyphSchema,
  inputs: z.array(portSchema),
  outputs: z.array(portSchema),
};

/** A definition without its inside; nothing is normalised. */
export const nodeDefinitionSchema: z.ZodType<NodeDefinition> = z.object(definitionShape);

// Packed insides nest through task data and templates. Lazy rather than a
// getter: a getter key would be moved behind the other keys of the shape.
const insideSchema = z.lazy((): z.ZodType<Graph> => graphSchema).optional();

export const templateSchema: z.ZodType<Template> = z
  .object({
    ...definitionShape,
    subgraph: insideSchema,
    id: idSchema,
    groupId: idSchema.optional(),
  })
  .transform((template) => normalizeDefinition(template as Template));

export const taskDataSchema: z.ZodType<TaskData> = z
  .object({
    ...definitionShape,
    subgraph: insideSchema,
    collapsed: z.boolean(),
    boundary: z.enum(BOUNDARY_KINDS).optional(),
    templateId: idSchema.optional(),
  })
  .transform((data) => normalizeDefinition(data as TaskData));

export const positionSchema = z.object({ x: z.number(), y: z.number() });

export const taskNodeSchema: z.ZodType<TaskNode> = z.object({
  id: idSchema,
  type: z.literal('task'),
  position: positionSchema,
  parentId: idSchema.optional(),
  data: taskDataSchema,
});

export const frameDataSchema = z.object({
  title: z.string(),
  color: colorSchema,
  opacity: z.number().min(0).max(1).default(1),
  collapsed: z.boolean().default(false),
  manualSize: z.boolean().default(false),
});

export const frameNodeSchema: z.ZodType<FrameNode> = z.object({
  id: idSchema,
  type: z.literal('frame'),
  position: positionSchema,
  parentId: idSchema.optional(),
  width: z.number().positive(),
  height: z.number().positive(),
  data: frameDataSchema,
});

// A node whose type is neither "task" nor "frame" (or that is no object at
// all) is reported with the unknown-type prefix; the reader completes it.
export const graphNodeSchema: z.ZodType<GraphNode> = z.discriminatedUnion(
  'type',
  [taskNodeSchema as z.ZodType<TaskNode> & z.ZodObject, frameNodeSchema as z.ZodType<FrameNode> & z.ZodObject],
  { error: UNKNOWN_NODE_TYPE_PREFIX },
) as unknown as z.ZodType<GraphNode>;

export const wireSchema = z.object({
  id: idSchema,
  source: idSchema,
  target: idSchema,
  sourceHandle: idSchema,
  targetHandle: idSchema,
  arrow: z.enum(WIRE_ARROWS).default(DEFAULT_WIRE_ARROW),
});

export const viewportSchema = z.object({ x: z.number(), y: z.number(), zoom: z.number().min(MIN_ZOOM).max(MAX_ZOOM) });

const graphShape = {
  title: trimmedTitleSchema.optional(),
  nodes: z.array(graphNodeSchema),
  edges: z.array(wireSchema),
  viewport: viewportSchema.optional(),
};

export const graphSchema: z.ZodType<Graph> = z.object(graphShape);

export const libraryGroupSchema = z.object({
  id: idSchema,
  title: trimmedTitleSchema,
  path: z.string().min(1).optional(),
});

export const canvasSchema = z.object({ id: idSchema, title: trimmedTitleSchema, graph: graphSchema });

const PALETTE_SET: ReadonlySet<string> = new Set(PALETTE);

/** Lower-cased, first of equal colours kept, palette colours dropped. */
export function normalizeCustomColors(colors: readonly string[]): string[] {
  const seen = new Set<string>();
  const result: string[] = [];
  for (const color of colors) {
    const lower = color.toLowerCase();
    if (PALETTE_SET.has(lower) || seen.has(lower)) continue;
    seen.add(lower);
    result.push(lower);
  }
  return result;
}

export const projectSchema: z.ZodType<ProjectDocument> = z.object({
  ...graphShape,
  format: z.literal(PROJECT_FORMAT),
  version: z.literal(PROJECT_VERSION),
  name: z.string(),
  templates: z.array(templateSchema),
  libraryGroups: z.array(libraryGroupSchema).default([]),
  customColors: z.array(colorSchema).transform(normalizeCustomColors).default([]),
  canvases: z.array(canvasSchema).default([]),
});
