// Builders for card component tests.
import type { ReactNode } from 'react';
import { ReactFlowProvider, type NodeProps } from '@xyflow/react';
import { vi } from 'vitest';
import { taskData } from '../../model/fixtures.testing';
import type { TaskData } from '../../model/records';
import type { FrameFlowNode, FrameViewData, TaskFlowNode, TaskViewData } from './viewData';

export function taskView(overrides: Partial<TaskData> & Partial<TaskViewData> = {}): TaskViewData {
  return {
    ...taskData(),
    unsavedTemplate: false,
    toggleCollapsed: vi.fn(),
    reorderPort: vi.fn(),
    renamePort: vi.fn(),
    rename: vi.fn(),
    updateNote: vi.fn(),
    updateTable: vi.fn(),
    ...overrides,
  };
}

export function frameView(overrides: Partial<FrameViewData> = {}): FrameViewData {
  return {
    title: 'Group',
    color: '#7faaf5',
    opacity: 1,
    collapsed: false,
    manualSize: false,
    memberCount: 0,
    hasGroups: false,
    minWidth: 200,
    minHeight: 76,
    proxyInputs: [],
    proxyOutputs: [],
    toggleCollapsed: vi.fn(),
    rename: vi.fn(),
    ...overrides,
  };
}

export function taskProps(data: TaskViewData, selected = false): NodeProps<TaskFlowNode> {
  return { id: 'n1', type: 'task', data, selected } as NodeProps<TaskFlowNode>;
}

export function frameProps(data: FrameViewData, selected = false): NodeProps<FrameFlowNode> {
  return { id: 'f1', type: 'frame', data, selected } as NodeProps<FrameFlowNode>;
}

export function InFlow({ children }: { children: ReactNode }) {
  return <ReactFlowProvider>{children}</ReactFlowProvider>;
}
