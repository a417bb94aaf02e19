import { memo, type DragEvent, type KeyboardEvent, type MouseEvent } from 'react';
import { LockKeyhole } from 'lucide-react';
import { GlyphIcon, UnsavedTemplateMark } from '../../ui';
import { translate } from '../../i18n';
import { entrySubtitle, type PanelEntry } from './panelModel';

/** The panel's answers to its items, one stable object for every item. */
export interface LibraryItemActions {
  click(entry: PanelEntry, event: MouseEvent<HTMLButtonElement>): void;
  add(entry: PanelEntry): void;
  dragStart(entry: PanelEntry, event: DragEvent<HTMLButtonElement>): void;
  contextMenu(entry: PanelEntry, event: MouseEvent<HTMLButtonElement>): void;
}

export interface LibraryItemProps {
  entry: PanelEntry;
  /** Left out by the search query. */
  hidden: boolean;
  selected: boolean;
  actions: LibraryItemActions;
}

/** What a row shows; it depends on the entry alone, so showing or selecting a row does not redraw it. */
const ItemContent = memo(function ItemContent({ entry }: { entry: PanelEntry }) {
  const { definition } = entry;
  return (
    <>
      <GlyphIcon glyph={definition.glyph} color={definition.color} />
      <span className="template-text">
        <b title={definition.title}>
          {definition.title}
          {entry.unsaved && <UnsavedTemplateMark />}
        </b>{' '}
        <small>{entrySubtitle(definition)}</small>
      </span>
      {entry.builtin && (
        <span className="template-system" role="img" aria-label={translate('系统节点')} title={translate('系统节点')}>
          <LockKeyhole size={13} aria-hidden="true" />
        </span>
      )}
    </>
  );
});

export const LibraryItem = memo(function LibraryItem({ entry, hidden, selected, actions }: LibraryItemProps) {
  const { definition } = entry;
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      actions.add(entry);
    }
  };
  return (
    <button
      type="button"
      className="template-item"
      hidden={hidden}
      draggable
      data-template-id={definition.id}
      data-library-folder={entry.folder}
      // The name holds the subtitle too, as the row shows it (a name must contain the visible text).
      aria-label={`${translate('节点模板：')}${definition.title} ${entrySubtitle(definition)}`}
      aria-pressed={selected}
      title={translate('双击添加到画布')}
      onClick={(event) => actions.click(entry, event)}
      onDoubleClick={() => actions.add(entry)}
      onKeyDown={onKeyDown}
      onDragStart={(event) => actions.dragStart(entry, event)}
      onContextMenu={(event) => actions.contextMenu(entry, event)}
    >
      <ItemContent entry={entry} />
    </button>
  );
});
