import { PORT_TYPE_COLORS, type PortType } from '../model/records';
import { accentStyle } from './accent';
import './widgets.css';

/** The type word in its colour; type words are not translated. */
export function PortTypeBadge({ type }: { type: PortType }) {
  return (
    <span className="type-badge" style={accentStyle(PORT_TYPE_COLORS[type])}>
      {type}
    </span>
  );
}
