import type { Node } from '@xyflow/react';
import type { Box, FrameData, Port, TaskData } from '../../model/records';
import type { TableModel } from '../../model/table';
import type { PortSide } from './portText';

/**
 * The `data` of a drawn task node (canvas node type "task"): the node's own
 * data plus the callbacks through which the card reports changes.
 *
 * The canvas gives comment, image, table and dot nodes their `nodeSize` as
 * the drawn node's width and height; the card fills that box. Other kinds get
 * the width only and the card's content sets the height.
 */
export interface TaskViewData extends TaskData {
  [key: string]: unknown;
  /** The node's preset is not saved in the active node library. */
  unsavedTemplate: boolean;
  toggleCollapsed: () => void;
  reorderPort: (side: PortSide, portId: string, index: number) => void;
  renamePort: (side: PortSide, portId: string, name: string) => void;
  rename: (title: string) => void;
  updateNote: (note: string) => void;
  updateTable: (change: (table: TableModel) => TableModel) => void;
}

/**
 * The `data` of a drawn frame (canvas node type "frame"). The canvas gives the
 * drawn node the frame's `nodeSize`; the card fills it.
 */
export interface FrameViewData extends FrameData {
  [key: string]: unknown;
  /** Direct members. */
  memberCount: number;
  /** Some direct member is a frame. */
  hasGroups: boolean;
  /** Smallest size the resize handle allows. */
  minWidth: number;
  minHeight: number;
  /** One handle per wire end hidden inside the collapsed frame. */
  proxyInputs: Port[];
  proxyOutputs: Port[];
  /** Fitted box while a drag runs, relative to the frame's position; drawn instead of the stored size. */
  preview?: Box;
  toggleCollapsed: () => void;
  rename: (title: string) => void;
}

export type TaskFlowNode = Node<TaskViewData, 'task'>;
export type FrameFlowNode = Node<FrameViewData, 'frame'>;
export type CanvasFlowNode = TaskFlowNode | FrameFlowNode;
