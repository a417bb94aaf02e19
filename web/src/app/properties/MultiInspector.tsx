import { Group } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import type { GraphNode, Wire, WireArrow } from '../../model/records';
import { ArrowStylePicker } from '../../canvas/wires';
import { commonArrow } from './inspectorModel';

export interface MultiInspectorProps {
  selected: readonly GraphNode[];
  selectedEdges: readonly Wire[];
  onArrowChange(arrow: WireArrow): void;
  onCreateFrame(): void;
  onRemoveSelected(): void;
}

/** The summary shown for more than one selected object. */
export function MultiInspector({ selected, selectedEdges, onArrowChange, onCreateFrame, onRemoveSelected }: MultiInspectorProps) {
  useLanguage();
  const count = selected.length + selectedEdges.length;
  const hasNodes = selected.length > 0;
  const hasFrame = selected.some((node) => node.type === 'frame');
  return (
    <div className="multi-inspector">
      <h3 className="inspector-heading">
        <Group size={16} aria-hidden="true" />
        <span>{`${translate('已选择')} ${count} ${translate('项')}`}</span>
      </h3>
      <p className="inspector-hint">{translate(hasNodes ? '拖动所选节点可移动它们。' : '按 Delete 删除所选连线。')}</p>
      {!hasNodes && (
        <section className="inspector-section">
          <ArrowStylePicker value={commonArrow(selectedEdges)} onChange={onArrowChange} />
        </section>
      )}
      <div className="inspector-section inspector-actions">
        <button type="button" className="outline-button" disabled={!hasNodes} onClick={onCreateFrame}>
          {translate(hasFrame ? '将所选对象分组' : '将所选节点分组')}
        </button>
        <button type="button" className="danger-button" onClick={onRemoveSelected}>
          {translate('删除所选对象')}
        </button>
      </div>
    </div>
  );
}
