import { BookOpen, Layers2 } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { nodeTitle } from '../../model/factories';
import { supportsInEqualsOut } from '../../model/readGraphUtils';
import type { TaskNode } from '../../model/records';
import { GlyphIcon } from '../../ui';
import { ImageEditor } from '../../canvas/cards';
import { ColorField } from './ColorField';
import { editablePortSides, nodeKindLabel } from './inspectorModel';
import type { InspectorCallbacks } from './inspectorProps';
import { PortSection } from './PortSection';
import { TableSettings, type TableChange } from './TableSettings';

export interface NodeInspectorProps extends InspectorCallbacks {
  node: TaskNode;
}

export function NodeInspector(props: NodeInspectorProps) {
  useLanguage();
  const { node, onTaskUpdate } = props;
  const { data } = node;
  const title = nodeTitle(data);
  const update = (patch: Parameters<typeof onTaskUpdate>[1]) => onTaskUpdate(node.id, patch);
  const changeTable = (change: TableChange) => update((current) => (current.table ? { table: { ...current.table, ...change } } : {}));

  return (
    <div className="node-inspector">
      <div className="inspected-node">
        <GlyphIcon glyph={data.glyph} color={data.color} size={20} />
        <div className="inspected-node-text">
          <b title={title}>{title}</b>
          <span className="inspected-kind">{translate(nodeKindLabel(data))}</span>
        </div>
      </div>

      <section className="inspector-section details-section">
        <label className="field">
          <span className="field-label">{translate('节点名称')}</span>
          <input type="text" value={data.title} placeholder={translate('未命名节点')} onChange={(event) => update({ title: event.target.value })} />
        </label>
        <label className="check-field">
          <input type="checkbox" checked={data.hidePortNames ?? false} onChange={(event) => update({ hidePortNames: event.target.checked })} />
          <span>{translate('在节点中隐藏端口名称')}</span>
        </label>
        {supportsInEqualsOut(data) && (
          <label className="check-field" title={translate('合并输入和输出属性，同名时采用输入类型。取消勾选可恢复原端口。')}>
            <input type="checkbox" checked={data.inEqualsOut ?? false} onChange={(event) => update({ inEqualsOut: event.target.checked })} />
            <span>in=out</span>
          </label>
        )}
        {data.kind === 'comment' && (
          <label className="field">
            <span className="field-label">{translate('文字说明')}</span>
            <textarea
              rows={5}
              value={data.note ?? ''}
              placeholder={translate('输入说明、网址或 [名称](链接)…')}
              onChange={(event) => update({ note: event.target.value })}
            />
          </label>
        )}
        {data.kind === 'image' && <ImageEditor key={`${node.id}:image`} value={data.image} onChange={(image) => update({ image })} />}
        {data.table && <TableSettings key={`${node.id}:table`} table={data.table} onChange={changeTable} />}
        <ColorField
          owner={node.id}
          colorLabel={translate('节点颜色')}
          value={{ color: data.color, opacity: data.opacity }}
          customColors={props.customColors}
          onAddColor={props.onAddColor}
          onRemoveColor={props.onRemoveColor}
          onChange={update}
        />
        {data.subgraph && (
          <button type="button" className="outline-button" onClick={() => props.onOpenSubgraph(node.id)}>
            <Layers2 size={15} aria-hidden="true" />
            {translate('打开内部画布')}
          </button>
        )}
      </section>

      {editablePortSides(data).map((side) => (
        <PortSection key={side} node={node} side={side} onPortChange={props.onPortChange} onPortAdd={props.onPortAdd} />
      ))}

      {!data.boundary && (
        <div className="inspector-section inspector-actions">
          {props.onSaveTemplate && (
            <button type="button" className="outline-button" onClick={() => props.onSaveTemplate?.(node)}>
              <BookOpen size={15} aria-hidden="true" />
              {translate('保存为预定义节点')}
            </button>
          )}
          <button type="button" className="danger-button" onClick={props.onRemoveSelected}>
            {translate('删除节点')}
          </button>
        </div>
      )}
    </div>
  );
}
