import { memo, useState, type CSSProperties } from 'react';
import type { NodeProps } from '@xyflow/react';
import { Group } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { frameTitle } from '../../model/factories';
import { accentStyle } from '../../ui/accent';
import { InlineEditor } from '../../ui/InlineEditor';
import { CollapseButton, CollapsedSockets, ResizeHandle, useRemeasureHandles } from './cardParts';
import { installCardLook } from './cardLook';
import type { FrameFlowNode } from './viewData';
import './cards.css';
import './frame.css';

installCardLook();

function FrameNodeViewImpl({ id, data, selected }: NodeProps<FrameFlowNode>) {
  useLanguage();
  const [editing, setEditing] = useState(false);
  const { collapsed, preview } = data;
  useRemeasureHandles(id, [collapsed, data.proxyInputs, data.proxyOutputs]);

  const title = frameTitle(data);
  // While a drag refits the frame, it is drawn at the fitted box; the document is unchanged.
  const style: CSSProperties = preview
    ? { ...accentStyle(data.color), position: 'absolute', left: preview.x, top: preview.y, width: preview.width, height: preview.height }
    : accentStyle(data.color);

  return (
    <div className={collapsed ? 'frame-card frame-collapsed' : 'frame-card'} style={style}>
      <header className="frame-heading">
        <Group size={17} strokeWidth={1.75} aria-hidden="true" />
        {editing ? (
          <InlineEditor
            value={data.title}
            label={translate('编辑组名')}
            className="inline-title"
            onCommit={data.rename}
            onClose={() => setEditing(false)}
          />
        ) : (
          <strong
            className="frame-title"
            title={title}
            onDoubleClick={(event) => {
              event.stopPropagation();
              setEditing(true);
            }}
          >
            {title}
          </strong>
        )}
        <span className="frame-count">
          {data.memberCount} {translate('个')}
          {translate(data.hasGroups ? '成员' : '节点')}
        </span>
        <CollapseButton
          collapsed={collapsed}
          expandLabel={translate('展开分组')}
          collapseLabel={translate('折叠分组')}
          onToggle={data.toggleCollapsed}
        />
      </header>
      {collapsed ? (
        <CollapsedSockets inputs={data.proxyInputs} outputs={data.proxyOutputs} />
      ) : (
        data.memberCount === 0 && <p className="frame-hint">{translate('按住 Alt 将节点或分组拖入')}</p>
      )}
      {selected && !collapsed && !preview && (
        <ResizeHandle minWidth={data.minWidth} minHeight={data.minHeight} label={translate('拖动调整分组大小')} />
      )}
    </div>
  );
}

export const FrameNodeView = memo(FrameNodeViewImpl);
