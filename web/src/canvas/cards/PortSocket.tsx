import { memo, type KeyboardEvent } from 'react';
import { Handle, Position } from '@xyflow/react';
import { useLanguage } from '../../i18n';
import { PORT_TYPE_COLORS, type Port } from '../../model/records';
import { accentStyle } from '../../ui/accent';
import { socketName, socketTitle, type PortSide } from './portText';
import './cards.css';

export interface PortSocketProps {
  port: Port;
  direction: PortSide;
  collapsed: boolean;
  /** Names the fixed ports of dots and comments ("Dot", "Comment"). */
  prefix?: string;
}

// Enter or Space acts like a click at the socket's centre, which starts or
// completes a click-connection.
function clickCentre(event: KeyboardEvent<HTMLDivElement>): void {
  if (event.key !== 'Enter' && event.key !== ' ') return;
  event.preventDefault();
  event.stopPropagation();
  const element = event.currentTarget;
  const box = element.getBoundingClientRect();
  element.dispatchEvent(
    new MouseEvent('click', {
      bubbles: true,
      cancelable: true,
      clientX: box.left + box.width / 2,
      clientY: box.top + box.height / 2,
    }),
  );
}

function PortSocketView({ port, direction, collapsed, prefix }: PortSocketProps) {
  useLanguage();
  const input = direction === 'inputs';
  const name = socketName(port, direction, prefix);
  return (
    <Handle
      id={port.id}
      type={input ? 'target' : 'source'}
      position={input ? Position.Left : Position.Right}
      isConnectable={!collapsed}
      isConnectableStart={!collapsed}
      isConnectableEnd={!collapsed}
      className="node-socket nodrag"
      style={accentStyle(PORT_TYPE_COLORS[port.type])}
      role="button"
      aria-label={name}
      title={socketTitle(port, direction, prefix)}
      aria-hidden={collapsed ? true : undefined}
      tabIndex={collapsed ? -1 : 0}
      onKeyDown={collapsed ? undefined : clickCentre}
    />
  );
}

export const PortSocket = memo(PortSocketView);
