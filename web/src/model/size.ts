import {
  DEFAULT_COMMENT_SIZE,
  DEFAULT_IMAGE_SIZE,
  DOT_SIZE,
  NODE_HEADER_HEIGHT,
  PORT_AREA_PADDING,
  PORT_ROW_HEIGHT,
  TASK_NODE_WIDTH,
  type GraphNode,
  type Size,
  type TaskData,
} from './records';
import { DEFAULT_TABLE_SIZE } from './table';

/** Width of a frame as created and of every collapsed frame. */
export const FRAME_WIDTH = 272;
/** A frame as created, and one without members that the user never sized. */
export const DEFAULT_FRAME_SIZE: Readonly<Size> = Object.freeze({ width: FRAME_WIDTH, height: 146 });
export const COLLAPSED_FRAME_SIZE: Readonly<Size> = Object.freeze({ width: FRAME_WIDTH, height: NODE_HEADER_HEIGHT });

function sizedCardSize(data: TaskData): Size | undefined {
  switch (data.kind) {
    case 'table':
      return data.tableSize ?? DEFAULT_TABLE_SIZE;
    case 'image':
      return data.imageSize ?? DEFAULT_IMAGE_SIZE;
    case 'comment':
      return data.commentSize ?? DEFAULT_COMMENT_SIZE;
    default:
      return undefined;
  }
}

/** The size of a node as drawn; frame fitting, guides, packing, search and export all measure by it. */
export function nodeSize(node: GraphNode): Size {
  if (node.type === 'frame') {
    return node.data.collapsed ? { ...COLLAPSED_FRAME_SIZE } : { width: node.width, height: node.height };
  }
  const { data } = node;
  if (data.kind === 'dot') return { width: DOT_SIZE, height: DOT_SIZE };
  const sized = sizedCardSize(data);
  if (sized) return { width: sized.width, height: data.collapsed ? NODE_HEADER_HEIGHT : sized.height };
  if (data.collapsed) return { width: TASK_NODE_WIDTH, height: NODE_HEADER_HEIGHT };
  const rows = Math.max(1, data.inputs.length, data.outputs.length);
  return { width: TASK_NODE_WIDTH, height: NODE_HEADER_HEIGHT + PORT_AREA_PADDING + PORT_ROW_HEIGHT * rows };
}
