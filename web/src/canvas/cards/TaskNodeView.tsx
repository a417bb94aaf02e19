import { memo, useState } from 'react';
import type { NodeProps } from '@xyflow/react';
import { Layers2 } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { nodeTitle } from '../../model/factories';
import { MIN_COMMENT_SIZE, MIN_IMAGE_HEIGHT, MIN_IMAGE_WIDTH, TASK_NODE_WIDTH, type Size } from '../../model/records';
import { MIN_TABLE_SIZE } from '../../model/table';
import { accentStyle } from '../../ui/accent';
import { GlyphIcon } from '../../ui/GlyphIcon';
import { InlineEditor } from '../../ui/InlineEditor';
import { UnsavedTemplateMark } from '../../ui/UnsavedTemplateMark';
import { CollapseButton, CollapsedSockets, ResizeHandle, useRemeasureHandles } from './cardParts';
import { taskHandles } from './handleGeometry';
import { LightCard, useCardFilled, useLightCards, useWholeCard } from './lightCards';
import { ImageView } from './ImageView';
import { LinkedText } from './LinkedText';
import { PortColumn } from './PortColumn';
import { PortSocket } from './PortSocket';
import { TableGrid } from './TableGrid';
import type { TaskFlowNode, TaskViewData } from './viewData';
import './cards.css';

const RESIZE_LIMITS: Partial<Record<TaskViewData['kind'], { min: Size; label: string }>> = {
  comment: { min: MIN_COMMENT_SIZE, label: '拖动调整 Comment 大小' },
  image: { min: { width: MIN_IMAGE_WIDTH, height: MIN_IMAGE_HEIGHT }, label: '拖动调整图片大小' },
  table: { min: MIN_TABLE_SIZE, label: '拖动调整整个表格大小' },
};

const CARD_CLASS: Partial<Record<TaskViewData['kind'], string>> = {
  image: 'task-card image-card',
  table: 'task-card table-card',
  comment: 'task-card comment-card',
};

type Editing = 'title' | 'note' | undefined;

function DotCard({ data }: { data: TaskViewData }) {
  const title = nodeTitle(data);
  return (
    <article className="dot-card" style={accentStyle(data.color)} title={title}>
      <button type="button" className="dot-core" tabIndex={-1} aria-label={title} />
      {data.unsavedTemplate && <UnsavedTemplateMark />}
      {data.inputs.map((port) => (
        <PortSocket key={port.id} port={port} direction="inputs" collapsed={false} prefix="Dot" />
      ))}
      {data.outputs.map((port) => (
        <PortSocket key={port.id} port={port} direction="outputs" collapsed={false} prefix="Dot" />
      ))}
    </article>
  );
}

function CommentBody({ data, editing, setEditing }: { data: TaskViewData; editing: Editing; setEditing: (next: Editing) => void }) {
  const note = data.note ?? '';
  return (
    <div className="comment-node-body">
      {data.inputs.map((port) => (
        <PortSocket key={port.id} port={port} direction="inputs" collapsed={false} prefix="Comment" />
      ))}
      <div
        className="comment-note nopan nowheel"
        onDoubleClick={(event) => {
          event.stopPropagation();
          setEditing('note');
        }}
      >
        {editing === 'note' ? (
          <InlineEditor
            value={note}
            label={translate('编辑 Comment 正文')}
            className="inline-note"
            multiline
            onCommit={data.updateNote}
            onClose={() => setEditing(undefined)}
          />
        ) : note.trim() !== '' ? (
          <LinkedText text={note} />
        ) : (
          <span className="comment-empty">{translate('双击填写文字说明')}</span>
        )}
      </div>
      {data.outputs.map((port) => (
        <PortSocket key={port.id} port={port} direction="outputs" collapsed={false} prefix="Comment" />
      ))}
    </div>
  );
}

function PortsBody({ data }: { data: TaskViewData }) {
  const { inputs, outputs } = data;
  return (
    <div className="task-ports">
      {inputs.length === 0 && outputs.length === 0 ? (
        <p className="task-no-ports">{translate('无端口')}</p>
      ) : (
        <>
          <PortColumn ports={inputs} direction="inputs" reorder={data.reorderPort} rename={data.renamePort} hideNames={data.hidePortNames} />
          <PortColumn ports={outputs} direction="outputs" reorder={data.reorderPort} rename={data.renamePort} hideNames={data.hidePortNames} />
        </>
      )}
    </div>
  );
}

function TaskNodeViewImpl({ id, data, selected, width, height }: NodeProps<TaskFlowNode>) {
  useLanguage();
  const { light, font } = useLightCards();
  const [editing, setEditing] = useState<Editing>();
  // A card being edited stays whole.
  useWholeCard(id, light && editing !== undefined);
  const { kind, collapsed } = data;
  useRemeasureHandles(id, [
    data.inputs,
    data.outputs,
    collapsed,
    kind,
    data.commentSize,
    data.imageSize,
    data.tableSize,
    data.table?.showTitle,
  ]);

  const filled = useCardFilled(!light && kind !== 'dot');

  if (kind === 'dot') return <DotCard data={data} />;

  const title = nodeTitle(data);
  const untitledTable = kind === 'table' && data.table?.showTitle === false;
  const resize = RESIZE_LIMITS[kind];
  const resizeHandle = resize && selected && !collapsed && (
    <ResizeHandle minWidth={resize.min.width} minHeight={resize.min.height} label={translate(resize.label)} />
  );

  if ((light || !filled) && editing === undefined) {
    // The canvas gives every card its drawn size as the library's measurement.
    const size = { width: width ?? TASK_NODE_WIDTH, height: height ?? 0 };
    return (
      <LightCard
        className={CARD_CLASS[kind] ?? 'task-card'}
        color={data.color}
        size={size}
        title={untitledTable && !collapsed ? undefined : title}
        font={font}
        handles={taskHandles(data, size)}
        onTitleDoubleClick={() => setEditing('title')}
        empty={!light}
      >
        {resizeHandle}
      </LightCard>
    );
  }

  const unsaved = data.unsavedTemplate && <UnsavedTemplateMark />;
  const collapseButton = (
    <CollapseButton
      collapsed={collapsed}
      expandLabel={translate('展开节点')}
      collapseLabel={translate('折叠节点')}
      onToggle={data.toggleCollapsed}
    />
  );

  let titleSlot;
  if (editing === 'title') {
    titleSlot = (
      <InlineEditor
        value={data.title}
        label={translate('编辑节点名称')}
        className="inline-title"
        onCommit={data.rename}
        onClose={() => setEditing(undefined)}
      />
    );
  } else if (untitledTable) {
    titleSlot = <span className="task-title-slot">{unsaved}</span>;
  } else {
    titleSlot = (
      <span className="task-title-slot">
        <strong
          className="task-title"
          title={title}
          onDoubleClick={(event) => {
            event.stopPropagation();
            setEditing('title');
          }}
        >
          {title}
        </strong>
        {unsaved}
      </span>
    );
  }

  let body;
  if (collapsed) body = <CollapsedSockets inputs={data.inputs} outputs={data.outputs} prefix={kind === 'comment' ? 'Comment' : undefined} />;
  else if (kind === 'comment') body = <CommentBody data={data} editing={editing} setEditing={setEditing} />;
  else
    body = (
      <>
        <PortsBody data={data} />
        {kind === 'image' && (
          <div className="image-node-body">
            <ImageView image={data.image} title={title} />
          </div>
        )}
        {kind === 'table' && data.table && (
          <div className="table-node-body">
            <TableGrid table={data.table} label={title} selected={selected} onChange={data.updateTable} />
          </div>
        )}
      </>
    );

  return (
    <article className={CARD_CLASS[kind] ?? 'task-card'} style={accentStyle(data.color)}>
      {untitledTable && !collapsed ? (
        (selected || data.unsavedTemplate) && (
          <div className="table-fold">
            {unsaved}
            {selected && collapseButton}
          </div>
        )
      ) : (
        <header className="task-heading">
          <GlyphIcon glyph={data.glyph} color={data.color} />
          {titleSlot}
          {data.subgraph && (
            <span className="packed-mark" role="img" aria-label={translate('打包节点')} title={translate('打包节点')}>
              <Layers2 size={15} aria-hidden="true" />
            </span>
          )}
          {collapseButton}
        </header>
      )}
      {body}
      {resizeHandle}
    </article>
  );
}

export const TaskNodeView = memo(TaskNodeViewImpl);
