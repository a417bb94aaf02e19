import { Link2 } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { nodeTitle } from '../../model/factories';
import type { GraphNode, Port, TaskNode, Wire, WireArrow } from '../../model/records';
import { nodesByIdOf, resolveWire } from '../../editing/wires';
import { PortTypeBadge } from '../../ui';
import { ArrowStylePicker } from '../../canvas/wires';

export interface WireInspectorProps {
  edge: Wire;
  nodes: readonly GraphNode[];
  onArrowChange(arrow: WireArrow): void;
  onRemove(): void;
}

function Endpoint({ node, port }: { node: TaskNode; port: Port }) {
  return (
    <div className="edge-endpoint">
      <b>{nodeTitle(node.data)}</b>
      <span className="edge-port-name">{port.name || translate('未命名端口')}</span>
      <PortTypeBadge type={port.type} />
    </div>
  );
}

export function WireInspector({ edge, nodes, onArrowChange, onRemove }: WireInspectorProps) {
  useLanguage();
  const ends = resolveWire(nodesByIdOf(nodes), edge);
  if (!ends) return null;
  return (
    <div className="wire-inspector">
      <h3 className="inspector-heading">
        <Link2 size={16} aria-hidden="true" />
        <span>{translate('端口连线')}</span>
      </h3>
      <section className="inspector-section">
        <Endpoint node={ends.source} port={ends.output} />
        <div className="edge-kind">
          <span className={ends.matches ? 'edge-kind-marker' : 'edge-kind-marker dashed'} aria-hidden="true" />
          <span>{translate(ends.matches ? '同类型 · 实线' : '类型不同 · 虚线')}</span>
        </div>
        <Endpoint node={ends.target} port={ends.input} />
      </section>
      <section className="inspector-section">
        <ArrowStylePicker value={edge.arrow} onChange={onArrowChange} />
      </section>
      <div className="inspector-section inspector-actions">
        <button type="button" className="danger-button" onClick={onRemove}>
          {translate('删除连线')}
        </button>
      </div>
    </div>
  );
}
