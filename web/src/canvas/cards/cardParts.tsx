// Pieces shared by task and frame cards.
import { useLayoutEffect, useRef } from 'react';
import { NodeResizeControl, useUpdateNodeInternals } from '@xyflow/react';
import { ChevronDown, ChevronRight, MoveDiagonal2 } from 'lucide-react';
import type { Port } from '../../model/records';
import { IconButton } from '../../ui/IconButton';
import { PortSocket } from './PortSocket';

export function CollapseButton({ collapsed, expandLabel, collapseLabel, onToggle }: {
  collapsed: boolean;
  expandLabel: string;
  collapseLabel: string;
  onToggle: () => void;
}) {
  return (
    <IconButton
      icon={collapsed ? ChevronRight : ChevronDown}
      label={collapsed ? expandLabel : collapseLabel}
      className="collapse-node nodrag nopan"
      aria-expanded={!collapsed}
      onClick={(event) => {
        event.stopPropagation();
        onToggle();
      }}
    />
  );
}

export function ResizeHandle({ minWidth, minHeight, label }: { minWidth: number; minHeight: number; label: string }) {
  return (
    <NodeResizeControl position="bottom-right" minWidth={minWidth} minHeight={minHeight} className="frame-resize-handle nodrag nopan">
      <span className="resize-grip" role="img" aria-label={label} title={label}>
        <MoveDiagonal2 size={12} aria-hidden="true" />
      </span>
    </NodeResizeControl>
  );
}

/** Every socket of a collapsed card, stacked invisibly at the middle of its left and right edges. */
export function CollapsedSockets({ inputs, outputs, prefix }: { inputs: Port[]; outputs: Port[]; prefix?: string }) {
  return (
    <div className="collapsed-sockets">
      {inputs.map((port) => (
        <PortSocket key={port.id} port={port} direction="inputs" collapsed prefix={prefix} />
      ))}
      {outputs.map((port) => (
        <PortSocket key={port.id} port={port} direction="outputs" collapsed prefix={prefix} />
      ))}
    </div>
  );
}

/**
 * Asks the canvas library to re-measure the node's handles after a layout in
 * which one of the keys changed. The first layout is measured by the library
 * itself, so it is skipped.
 */
export function useRemeasureHandles(id: string, keys: readonly unknown[]): void {
  const updateNodeInternals = useUpdateNodeInternals();
  const previous = useRef<readonly unknown[] | undefined>(undefined);
  useLayoutEffect(() => {
    const before = previous.current;
    previous.current = keys;
    if (before && (before.length !== keys.length || before.some((value, index) => !Object.is(value, keys[index])))) {
      updateNodeInternals(id);
    }
  });
}
