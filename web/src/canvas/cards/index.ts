import type { NodeTypes } from '@xyflow/react';
import { FrameNodeView } from './FrameNodeView';
import { TaskNodeView } from './TaskNodeView';

export type { CanvasFlowNode, FrameFlowNode, FrameViewData, TaskFlowNode, TaskViewData } from './viewData';
export type { PortSide } from './portText';
export { TaskNodeView } from './TaskNodeView';
export { FrameNodeView } from './FrameNodeView';
export { PortSocket, type PortSocketProps } from './PortSocket';
export { PortColumn, type PortColumnProps } from './PortColumn';
export { TableGrid, type TableGridProps } from './TableGrid';
export { TABLE_OVERSCAN } from './tableWindow';
export { ImageView, type ImageViewProps } from './ImageView';
export { LinkedText } from './LinkedText';
export { ImageEditor, type ImageEditorProps } from './ImageEditor';
export { ImageContext, DEFAULT_IMAGE_CONTEXT, useImageContext, type ImageContextValue } from './imageContext';
export { embedImageFile, linkFileName, readLocalImage } from './imageFiles';

/** Drawn node types of the canvas: task nodes at z-index 2, frames at -1. */
export const nodeTypes = { task: TaskNodeView, frame: FrameNodeView } satisfies NodeTypes;
