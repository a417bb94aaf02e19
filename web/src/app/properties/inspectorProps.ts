import type { FrameData, TaskData, TaskNode, WireArrow } from '../../model/records';
import type { PortPatch, PortSide } from '../../editing/ports';
import type { TaskDataPatch } from '../../editing/nodeData';

/** The edits the panel asks the editor for; each is applied to the active graph or the project. */
export interface InspectorCallbacks {
  onWireArrow(wireIds: string[], arrow: WireArrow): void;
  onTaskUpdate(id: string, patch: TaskDataPatch | ((data: TaskData) => TaskDataPatch)): void;
  /** A null change removes the port. */
  onPortChange(nodeId: string, side: PortSide, portId: string, change: PortPatch | null): void;
  onPortAdd(nodeId: string, side: PortSide): void;
  /** Saving a node as a project preset; absent leaves the button out. */
  onSaveTemplate?(node: TaskNode): void;
  onOpenSubgraph(nodeId: string): void;
  onFrameUpdate(id: string, patch: Partial<FrameData>): void;
  onFrameMember(frameId: string, nodeId: string, into: boolean): void;
  onCreateFrame(): void;
  customColors: readonly string[];
  onAddColor(color: string): void;
  onRemoveColor(color: string): void;
  onRemoveSelected(): void;
}
