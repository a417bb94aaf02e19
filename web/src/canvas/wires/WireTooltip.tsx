import { memo } from 'react';
import { translate, useLanguage } from '../../i18n';
import { nodeTitle } from '../../model/factories';
import type { Port, TaskNode } from '../../model/records';
import { PortTypeBadge } from '../../ui/PortTypeBadge';
import type { TooltipPlacement } from './tooltipPlacement';
import './wires.css';

export interface WireTooltipEnds {
  source: Pick<TaskNode, 'data'>;
  target: Pick<TaskNode, 'data'>;
  output: Port;
  input: Port;
}

export interface WireTooltipProps {
  ends: WireTooltipEnds;
  /** Decided once per hovered wire from the direction of its drawn path. */
  outputOnLeft: boolean;
  placement: TooltipPlacement;
}

function End({ heading, port, node }: { heading: string; port: Port; node: Pick<TaskNode, 'data'> }) {
  const name = port.name || translate('未命名端口');
  return (
    <div className="wire-tooltip-end">
      <span className="wire-tooltip-heading">
        {heading} <PortTypeBadge type={port.type} />
      </span>
      <strong className="wire-tooltip-port" title={name}>
        {name}
      </strong>
      <span className="wire-tooltip-node">{nodeTitle(node.data)}</span>
    </div>
  );
}

/** What a hovered wire joins, shown above the pointer inside the canvas. */
function WireTooltipView({ ends, outputOnLeft, placement }: WireTooltipProps) {
  useLanguage();
  const output = <End key="output" heading={translate('输出')} port={ends.output} node={ends.source} />;
  const input = <End key="input" heading={translate('输入')} port={ends.input} node={ends.target} />;
  return (
    <div className="wire-tooltip" role="tooltip" style={{ left: placement.left, top: placement.top, width: placement.width }}>
      {outputOnLeft ? [output, input] : [input, output]}
    </div>
  );
}

export const WireTooltip = memo(WireTooltipView);
