import { useId, type MouseEvent } from 'react';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { UnsavedTemplateMark } from '../../ui';
import { translate } from '../../i18n';
import { isBuiltinFolderPath } from '../../model/builtins';
import { LibraryItem, type LibraryItemActions } from './LibraryItem';
import { matchesQuery, visibleEntries, type PanelFolderNode, type PanelIndex } from './panelModel';

/** What every level of the tree draws from. */
export interface PanelTree {
  index: PanelIndex;
  query: string;
  folded: ReadonlySet<string>;
  selected: ReadonlySet<string>;
  actions: LibraryItemActions;
  /** The folder a library drag hovers over. */
  dropFolder: string | undefined;
  toggleFolder(path: string): void;
  folderMenu(path: string, event: MouseEvent<HTMLElement>): void;
}

/**
 * A folder's entries, then its subfolders. Entries the query does not keep
 * stay mounted but hidden, so a keystroke in a library of thousands changes
 * attributes instead of building and tearing down rows.
 */
export function FolderChildren({ tree, folder }: { tree: PanelTree; folder: string }) {
  const entries = tree.index.entries.get(folder) ?? [];
  const folders = tree.index.childFolders.get(folder) ?? [];
  return (
    <>
      {entries.map((entry) => (
        <LibraryItem
          key={entry.path}
          entry={entry}
          hidden={!matchesQuery(entry, tree.query)}
          selected={tree.selected.has(entry.definition.id)}
          actions={tree.actions}
        />
      ))}
      {folders.map((path) => (
        <LibraryFolderSection key={path} tree={tree} folder={tree.index.folders.get(path)!} />
      ))}
    </>
  );
}

export function LibraryFolderSection({ tree, folder }: { tree: PanelTree; folder: PanelFolderNode }) {
  const listId = useId();
  const expanded = !tree.folded.has(folder.path);
  const builtin = isBuiltinFolderPath(folder.path);
  const shown = visibleEntries(tree.index, folder.path, tree.query).length;
  const empty = shown === 0 && !tree.index.childFolders.has(folder.path);
  const Chevron = expanded ? ChevronDown : ChevronRight;
  let className = 'library-section';
  if (tree.dropFolder === folder.path) className += ' library-drop-active';
  return (
    <section
      className={className}
      aria-label={folder.name}
      data-library-folder={folder.path}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        if (!builtin) tree.folderMenu(folder.path, event);
      }}
    >
      <button
        type="button"
        className="library-section-toggle"
        aria-expanded={expanded}
        aria-controls={listId}
        onClick={() => tree.toggleFolder(folder.path)}
      >
        <Chevron size={15} aria-hidden="true" />
        <span className="library-section-title">
          {folder.name}
          {folder.unsaved && <UnsavedTemplateMark />}
        </span>
        <span className="library-section-count">{shown}</span>
      </button>
      {expanded && (
        <div className="library-list" id={listId}>
          <FolderChildren tree={tree} folder={folder.path} />
          {empty && !(builtin && tree.query === '') && (
            <p className="library-hint">{translate(tree.query ? '没有匹配的节点' : '将节点拖到此处')}</p>
          )}
        </div>
      )}
    </section>
  );
}
