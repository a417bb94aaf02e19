import { memo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { translate, useLanguage } from '../../i18n';
import type { Port } from '../../model/records';
import { InlineEditor } from '../../ui/InlineEditor';
import { PortSocket } from './PortSocket';
import { portLabelName, portLabelTitle, portName, type PortSide } from './portText';
import { REORDER_THRESHOLD, reorderMark, reorderTarget } from './portReorder';
import './cards.css';

export interface PortColumnProps {
  ports: Port[];
  direction: PortSide;
  reorder: (direction: PortSide, portId: string, index: number) => void;
  rename: (direction: PortSide, portId: string, name: string) => void;
  hideNames?: boolean;
}

interface ReorderDrag {
  pointerId: number;
  portId: string;
  start: number;
  startY: number;
  rowHeight: number;
  active: boolean;
  target: number;
}

function PortColumnView({ ports, direction, reorder, rename, hideNames = false }: PortColumnProps) {
  useLanguage();
  const [editing, setEditing] = useState<string>();
  const drag = useRef<ReorderDrag | undefined>(undefined);
  // Only what the rows draw; the pointer bookkeeping stays in the ref.
  const [shown, setShown] = useState<{ start: number; target: number }>();

  const endDrag = () => {
    drag.current = undefined;
    setShown(undefined);
  };

  const handlePointerDown = (event: PointerEvent<HTMLButtonElement>, port: Port, index: number) => {
    if (event.button !== 0 || ports.length < 2 || drag.current) return;
    const row = event.currentTarget.closest('.port-row');
    const rowHeight = row?.getBoundingClientRect().height ?? 0;
    if (rowHeight <= 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointerId: event.pointerId, portId: port.id, start: index, startY: event.clientY, rowHeight, active: false, target: index };
  };

  const handlePointerMove = (event: PointerEvent<HTMLButtonElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const dy = event.clientY - current.startY;
    if (!current.active && Math.abs(dy) < REORDER_THRESHOLD) return;
    current.active = true;
    current.target = reorderTarget(current.start, dy, current.rowHeight, ports.length);
    if (shown?.start !== current.start || shown.target !== current.target) setShown({ start: current.start, target: current.target });
  };

  const handlePointerUp = (event: PointerEvent<HTMLButtonElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    endDrag();
    if (current.active && current.target !== current.start) reorder(direction, current.portId, current.target);
  };

  const handleKeyDown = (event: KeyboardEvent<HTMLButtonElement>, port: Port, index: number) => {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    event.preventDefault();
    event.stopPropagation();
    reorder(direction, port.id, event.key === 'ArrowUp' ? index - 1 : index + 1);
  };

  return (
    <div className={`port-column ${direction}`}>
      {ports.map((port, index) => {
        const mark = shown ? reorderMark(index, shown.start, shown.target) : undefined;
        return (
          <div key={port.id} className={mark ? `port-row ${mark}` : 'port-row'}>
            <PortSocket port={port} direction={direction} collapsed={false} />
            {!hideNames &&
              (editing === port.id ? (
                <InlineEditor
                  value={port.name}
                  label={translate('编辑端口名称')}
                  className="inline-port"
                  onCommit={(name) => rename(direction, port.id, name)}
                  onClose={() => setEditing(undefined)}
                />
              ) : (
                <button
                  type="button"
                  className="port-label nodrag nopan"
                  aria-label={portLabelName(port, direction)}
                  title={portLabelTitle(port, ports.length)}
                  onPointerDown={(event) => handlePointerDown(event, port, index)}
                  onPointerMove={handlePointerMove}
                  onPointerUp={handlePointerUp}
                  onPointerCancel={endDrag}
                  onLostPointerCapture={() => drag.current && endDrag()}
                  onKeyDown={(event) => handleKeyDown(event, port, index)}
                  onDoubleClick={(event) => {
                    event.stopPropagation();
                    setEditing(port.id);
                  }}
                >
                  {portName(port)}
                </button>
              ))}
          </div>
        );
      })}
    </div>
  );
}

export const PortColumn = memo(PortColumnView);
