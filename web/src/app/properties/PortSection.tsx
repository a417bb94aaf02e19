import { ArrowDownLeft, ArrowUpRight, Plus, Trash2 } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { PORT_TYPES, PORT_TYPE_COLORS, type PortType, type TaskNode } from '../../model/records';
import type { PortPatch, PortSide } from '../../editing/ports';
import { IconButton, PortTypeBadge, accentStyle } from '../../ui';
import { PortNameInput } from './PortNameInput';

export interface PortSectionProps {
  node: TaskNode;
  side: PortSide;
  onPortChange(nodeId: string, side: PortSide, portId: string, change: PortPatch | null): void;
  onPortAdd(nodeId: string, side: PortSide): void;
}

/** One side's ports: editable rows, or read-only ones for a packed node. */
export function PortSection({ node, side, onPortChange, onPortAdd }: PortSectionProps) {
  useLanguage();
  const ports = node.data[side];
  const packed = Boolean(node.data.subgraph);
  const title = translate(side === 'inputs' ? '输入端口' : '输出端口');
  const Icon = side === 'inputs' ? ArrowDownLeft : ArrowUpRight;

  return (
    <section className="inspector-section port-section" aria-label={title}>
      <div className="section-heading">
        <Icon size={15} aria-hidden="true" />
        <span className="section-title">{title}</span>
        <span className="count-pill">{ports.length}</span>
        {!packed && (
          <IconButton icon={Plus} label={translate('添加') + title} className="port-add" onClick={() => onPortAdd(node.id, side)} />
        )}
      </div>
      {ports.length === 0 && <p className="section-empty">{translate('暂无') + title}</p>}
      {ports.map((port, index) => {
        const row = index + 1;
        const dot = <span className="port-type-dot" style={accentStyle(PORT_TYPE_COLORS[port.type])} aria-hidden="true" />;
        if (packed) {
          return (
            <div key={port.id} className="port-editor port-readonly">
              {dot}
              <span className="port-name">{port.name || translate('未命名端口')}</span>
              <PortTypeBadge type={port.type} />
            </div>
          );
        }
        return (
          <div key={port.id} className="port-editor">
            {dot}
            <PortNameInput
              label={title + translate('名称 ') + row}
              placeholder={title + translate('名称')}
              port={port}
              ports={ports}
              owner={node.id}
              onRename={(name) => onPortChange(node.id, side, port.id, { name })}
            />
            <select
              className="port-type-select"
              aria-label={title + translate('类型 ') + row}
              value={port.type}
              onChange={(event) => onPortChange(node.id, side, port.id, { type: event.target.value as PortType })}
            >
              {PORT_TYPES.map((type) => (
                <option key={type} value={type}>
                  {type}
                </option>
              ))}
            </select>
            <IconButton
              icon={Trash2}
              label={translate('删除端口：') + (port.name || `${title} ${row}`)}
              className="port-delete"
              onClick={() => onPortChange(node.id, side, port.id, null)}
            />
          </div>
        );
      })}
    </section>
  );
}
