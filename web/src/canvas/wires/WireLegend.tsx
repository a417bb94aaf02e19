import { memo } from 'react';
import { Panel } from '@xyflow/react';
import { translate, useLanguage } from '../../i18n';
import { PORT_TYPE_COLORS, type PortType } from '../../model/records';
import { accentStyle } from '../../ui/accent';
import './wires.css';

export interface WireLegendProps {
  /** From `projectWires`; nothing is drawn when empty. */
  types: readonly PortType[];
  minimapWidth: number;
  minimapHeight: number;
}

/** The colours of the wire types in use, beside the minimap. */
function WireLegendView({ types, minimapWidth, minimapHeight }: WireLegendProps) {
  useLanguage();
  if (types.length === 0) return null;
  return (
    <Panel
      position="bottom-right"
      className="wire-legend nopan nowheel"
      role="region"
      aria-label={translate('连线图例')}
      style={{ marginRight: `calc(var(--canvas-panel-margin, 15px) + ${minimapWidth + 8}px)`, maxHeight: minimapHeight }}
    >
      {types.map((type) => (
        <div key={type} className="wire-legend-item">
          <span className="wire-legend-line" style={accentStyle(PORT_TYPE_COLORS[type])} aria-hidden="true" />
          <span>{type}</span>
        </div>
      ))}
    </Panel>
  );
}

export const WireLegend = memo(WireLegendView);
