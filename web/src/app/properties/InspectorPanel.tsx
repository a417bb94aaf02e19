import { useId } from 'react';
import { ClipboardPaste, Copy, Scissors, SlidersHorizontal, X } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import type { GraphNode, Wire } from '../../model/records';
import { IconButton } from '../../ui';
import { GroupInspector } from './GroupInspector';
import { inspectorContent } from './inspectorModel';
import type { InspectorCallbacks } from './inspectorProps';
import { InspectorResizer } from './InspectorResizer';
import { MultiInspector } from './MultiInspector';
import { NodeInspector } from './NodeInspector';
import { WireInspector } from './WireInspector';
import './properties.css';

export interface InspectorPanelProps extends InspectorCallbacks {
  /** The active graph's nodes. */
  nodes: readonly GraphNode[];
  selected: readonly GraphNode[];
  selectedEdges: readonly Wire[];
  /** Shown as the compact layout's drawer rather than a column. */
  open: boolean;
  onClose(): void;
  canCopy: boolean;
  /** The clipboard holds a fragment. */
  canPaste: boolean;
  onCopySelection(cut: boolean): void;
  onPaste(): void;
}

export function InspectorPanel(props: InspectorPanelProps) {
  useLanguage();
  const panelId = `inspector${useId().replace(/:/g, '-')}`;
  const { nodes, selected, selectedEdges, open, canCopy, canPaste } = props;
  const content = inspectorContent(selected, selectedEdges);
  const setSelectedArrows = (arrow: Parameters<typeof props.onWireArrow>[1]) =>
    props.onWireArrow(
      selectedEdges.map((wire) => wire.id),
      arrow,
    );

  return (
    <aside id={panelId} className={open ? 'sidebar inspector drawer-open' : 'sidebar inspector'} aria-label={translate('属性面板')}>
      {!open && <InspectorResizer panelId={panelId} />}
      <div className="panel-heading">
        <SlidersHorizontal size={16} aria-hidden="true" />
        <span className="panel-title">{translate('属性')}</span>
        <IconButton icon={X} label={translate('关闭属性')} className="inspector-close" onClick={props.onClose} />
      </div>
      {(canCopy || canPaste) && (
        <div className="inspector-clipboard" role="group" aria-label={translate('节点剪贴板')}>
          <IconButton
            icon={Copy}
            label={translate('复制所选节点')}
            title={translate('复制所选节点 (Ctrl+C)')}
            disabled={!canCopy}
            onClick={() => props.onCopySelection(false)}
          >
            {translate('复制')}
          </IconButton>
          <IconButton
            icon={Scissors}
            label={translate('剪切所选节点')}
            title={translate('剪切所选节点 (Ctrl+X)')}
            disabled={!canCopy}
            onClick={() => props.onCopySelection(true)}
          >
            {translate('剪切')}
          </IconButton>
          <IconButton
            icon={ClipboardPaste}
            label={translate('粘贴节点')}
            title={translate('粘贴节点 (Ctrl+V)')}
            disabled={!canPaste}
            onClick={props.onPaste}
          >
            {translate('粘贴')}
          </IconButton>
        </div>
      )}
      <div className="panel-scroll inspector-content">
        {content.kind === 'empty' && (
          <div className="empty-inspector">
            <SlidersHorizontal size={34} strokeWidth={1.4} aria-hidden="true" />
            <b>{translate('未选择对象')}</b>
            <span>{translate('在画布上选择节点、分组或连线。')}</span>
          </div>
        )}
        {/* Keyed by the object, so unfinished field text never carries over to another one.
            A node's panel is not: its colour and port name fields drop what they hold when
            handed another node, and only the image and table editors are keyed by the node,
            so moving the selection from node to node updates the panel in place rather than
            building it anew. */}
        {content.kind === 'task' && <NodeInspector {...props} node={content.node} />}
        {content.kind === 'frame' && <GroupInspector key={content.frame.id} {...props} frame={content.frame} nodes={nodes} />}
        {content.kind === 'wire' && (
          <WireInspector
            key={content.wire.id}
            edge={content.wire}
            nodes={nodes}
            onArrowChange={setSelectedArrows}
            onRemove={props.onRemoveSelected}
          />
        )}
        {content.kind === 'multi' && (
          <MultiInspector
            selected={selected}
            selectedEdges={selectedEdges}
            onArrowChange={setSelectedArrows}
            onCreateFrame={props.onCreateFrame}
            onRemoveSelected={props.onRemoveSelected}
          />
        )}
      </div>
    </aside>
  );
}
