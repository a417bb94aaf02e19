// The library side panel: the project's presets and the built-in nodes by
// folder, with search, folding, selection, drag and drop, context menus and
// the forms that create folders and presets. It reports intentions only.
import { memo, useMemo, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import { BookOpen, FolderPlus, RefreshCw, Save, Search, SquarePlus, Trash2, X } from 'lucide-react';
import { ContextMenu, IconButton, menuAnchorFromEvent, type ContextMenuItem, type MenuAnchor } from '../../ui';
import { translate, translateMessage, useLanguage } from '../../i18n';
import type { Template } from '../../model/records';
import type { LibraryCatalog } from '../catalog';
import { hasLibraryDragData, libraryDropFolder, readLibraryDragPaths, setLibraryDragData } from '../drag';
import { FolderChildren, type PanelTree } from './LibraryFolderSection';
import { LibraryForm, type LibraryFormState } from './LibraryForm';
import type { LibraryItemActions } from './LibraryItem';
import { indexPanelCatalog, normalizeQuery, type PanelEntry } from './panelModel';
import './library.css';

export interface LibraryView {
  query: string;
  folded: string[];
}

export interface LibraryPanelProps {
  catalog: LibraryCatalog;
  error?: string;
  saveDisabled: boolean;
  view: LibraryView;
  onViewChange(view: LibraryView): void;
  onAdd(definition: Template): void;
  onSave(ids: string[]): void;
  onRemove(ids: string[]): void;
  onCreateGroup(name: string): void;
  onRemoveGroup(folder: string): void;
  /** Rejects with an error whose message the form shows. */
  onCreateTemplate(title: string, folder: string): Promise<void> | void;
  onMoveTemplate(paths: string[], folder: string): void;
  onReload(): void;
  onClose(): void;
  open: boolean;
}

type PanelMenu =
  | { kind: 'templates'; anchor: MenuAnchor; ids: string[] }
  | { kind: 'folder'; anchor: MenuAnchor; folder: string }
  | { kind: 'background'; anchor: MenuAnchor };

/** Touch taps and double-clicks closer than this add one node. */
const DOUBLE_TAP_MS = 400;

// Its properties come from the library and the layout, which an edit on the
// canvas (a selection, a nudge) leaves as they are: then it is not drawn again.
export const LibraryPanel = memo(function LibraryPanel(props: LibraryPanelProps) {
  const language = useLanguage();
  const { catalog, view } = props;
  const index = useMemo(() => indexPanelCatalog(catalog), [catalog, language]);
  const query = normalizeQuery(view.query);
  const folded = useMemo(() => new Set(view.folded), [view.folded]);

  const [form, setForm] = useState<(LibraryFormState & { error?: string }) | null>(null);
  const [busy, setBusy] = useState(false);
  const [menu, setMenu] = useState<PanelMenu | null>(null);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [dropFolder, setDropFolder] = useState<string | undefined>(undefined);
  const panel = useRef<HTMLElement>(null);
  const touch = useRef<{ tap?: { id: string; time: number }; doubleTapAt: number; anchor?: string }>({ doubleTapAt: -Infinity });

  // The latest props and state for the handlers that items keep across renders.
  const latest = useRef({ props, index, selected });
  latest.current = { props, index, selected };

  /** The entries an action on this entry applies to: the selection when it is part of it. */
  const targetsOf = (entry: PanelEntry): PanelEntry[] => {
    const { index: current, selected: chosen } = latest.current;
    if (!chosen.has(entry.definition.id)) return [entry];
    return [...current.entries.values()].flat().filter((candidate) => chosen.has(candidate.definition.id));
  };

  const actions = useMemo<LibraryItemActions>(
    () => ({
      click(entry, event) {
        const id = entry.definition.id;
        const state = touch.current;
        const additive = event.ctrlKey || event.metaKey;
        if (event.shiftKey && state.anchor !== undefined) {
          const ids = [...(panel.current?.querySelectorAll<HTMLElement>('[data-template-id]:not([hidden])') ?? [])].map((item) => item.dataset.templateId!);
          const from = ids.indexOf(state.anchor);
          const to = ids.indexOf(id);
          if (from >= 0 && to >= 0) {
            const range = ids.slice(Math.min(from, to), Math.max(from, to) + 1);
            setSelected((current) => new Set(additive ? [...current, ...range] : range));
            return;
          }
        }
        state.anchor = id;
        if (additive) {
          setSelected((current) => {
            const next = new Set(current);
            if (!next.delete(id)) next.add(id);
            return next;
          });
        } else setSelected(new Set([id]));
        if ((event.nativeEvent as PointerEvent).pointerType === 'touch') {
          const now = event.timeStamp;
          if (state.tap?.id === id && now - state.tap.time < DOUBLE_TAP_MS) {
            state.tap = undefined;
            state.doubleTapAt = now;
            latest.current.props.onAdd(entry.definition);
          } else state.tap = { id, time: now };
        }
      },
      add(entry) {
        if (performance.now() - touch.current.doubleTapAt < DOUBLE_TAP_MS) return;
        latest.current.props.onAdd(entry.definition);
      },
      dragStart(entry, event) {
        setLibraryDragData(event.dataTransfer, targetsOf(entry).map((target) => target.path));
      },
      contextMenu(entry, event) {
        event.preventDefault();
        event.stopPropagation();
        if (entry.builtin) return;
        const id = entry.definition.id;
        if (!latest.current.selected.has(id)) {
          setSelected(new Set([id]));
          touch.current.anchor = id;
          latest.current.selected = new Set([id]);
        }
        const ids = targetsOf(entry).filter((target) => !target.builtin).map((target) => target.definition.id);
        setMenu({ kind: 'templates', anchor: menuAnchorFromEvent(event), ids });
      },
    }),
    [],
  );

  const setView = (patch: Partial<LibraryView>) => props.onViewChange({ ...view, ...patch });
  const tree: PanelTree = {
    index,
    query,
    folded,
    selected,
    actions,
    dropFolder,
    toggleFolder(path) {
      setView({ folded: folded.has(path) ? view.folded.filter((item) => item !== path) : [...view.folded, path] });
    },
    folderMenu(folder, event) {
      setMenu({ kind: 'folder', folder, anchor: menuAnchorFromEvent(event) });
    },
  };

  const openForm = (kind: LibraryFormState['kind'], folder = '') => {
    setMenu(null);
    setForm({ kind, folder });
  };
  const toggleForm = (kind: LibraryFormState['kind']) => (form?.kind === kind ? setForm(null) : openForm(kind));

  const submitForm = async (name: string) => {
    if (!form) return;
    if (form.kind === 'folder') {
      props.onCreateGroup(name);
      setForm(null);
      return;
    }
    setBusy(true);
    try {
      await props.onCreateTemplate(name, form.folder);
      if (form.folder && folded.has(form.folder)) setView({ folded: view.folded.filter((item) => item !== form.folder) });
      setForm(null);
    } catch (error) {
      setForm({ ...form, error: error instanceof Error ? error.message : String(error) });
    } finally {
      setBusy(false);
    }
  };

  // Library drags over the panel move presets between folders.
  const onDragOver = (event: DragEvent<HTMLElement>) => {
    if (!hasLibraryDragData(event.dataTransfer)) return;
    const folder = libraryDropFolder(event.target as Element);
    setDropFolder(folder);
    if (folder === undefined) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'move';
  };
  const onDragLeave = (event: DragEvent<HTMLElement>) => {
    const next = event.relatedTarget instanceof Element ? libraryDropFolder(event.relatedTarget) : undefined;
    if (next !== dropFolder) setDropFolder(undefined);
  };
  const onDrop = (event: DragEvent<HTMLElement>) => {
    setDropFolder(undefined);
    const folder = libraryDropFolder(event.target as Element);
    if (folder === undefined || !hasLibraryDragData(event.dataTransfer)) return;
    const movable = new Set(catalog.entries.filter((entry) => !entry.path.includes('/:')).map((entry) => entry.path));
    const paths = readLibraryDragPaths(event.dataTransfer).filter((path) => movable.has(path));
    if (paths.length === 0) return;
    event.preventDefault();
    props.onMoveTemplate(paths, folder);
  };

  const menuItems = (current: PanelMenu): ContextMenuItem[] => {
    if (current.kind === 'templates') {
      const unsaved = current.ids.filter((id) => catalog.unsaved?.has(id));
      return [
        { id: 'save', label: translate('保存'), icon: <Save size={15} aria-hidden="true" />, disabled: props.saveDisabled || unsaved.length === 0, run: () => props.onSave(unsaved) },
        { id: 'delete', label: translate('删除'), icon: <Trash2 size={15} aria-hidden="true" />, danger: true, run: () => props.onRemove(current.ids) },
      ];
    }
    const newNode: ContextMenuItem = {
      id: 'new-node',
      label: translate('新建节点'),
      icon: <SquarePlus size={15} aria-hidden="true" />,
      run: () => openForm('node', current.kind === 'folder' ? current.folder : ''),
    };
    if (current.kind === 'folder') {
      return [newNode, { id: 'delete-group', label: translate('删除分组'), icon: <Trash2 size={15} aria-hidden="true" />, danger: true, run: () => props.onRemoveGroup(current.folder) }];
    }
    return [newNode, { id: 'new-group', label: translate('新建分组'), icon: <FolderPlus size={15} aria-hidden="true" />, run: () => openForm('folder') }];
  };

  let headingClass = 'panel-heading';
  if (dropFolder === '') headingClass += ' library-root-drop-active';
  return (
    <aside
      ref={panel}
      className={props.open ? 'sidebar library drawer-open' : 'sidebar library'}
      aria-label={translate('节点库')}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      onDragEnd={() => setDropFolder(undefined)}
    >
      <div className={headingClass} data-library-folder="">
        <BookOpen size={16} aria-hidden="true" />
        <span className="panel-title">{translate('节点库')}</span>
        <IconButton icon={RefreshCw} label={translate('刷新节点库')} onClick={props.onReload} />
        <IconButton icon={X} label={translate('关闭节点库')} className="drawer-close" onClick={props.onClose} />
      </div>
      <div
        className="panel-scroll library-content"
        onContextMenu={(event: MouseEvent<HTMLDivElement>) => {
          event.preventDefault();
          setMenu({ kind: 'background', anchor: menuAnchorFromEvent(event) });
        }}
      >
        {props.error && (
          <p className="library-empty" role="alert">
            {translateMessage(props.error)}
          </p>
        )}
        {catalog.errors.length > 0 && (
          <details className="library-empty library-file-issues">
            <summary>{translate('{0} 个节点文件无法读取', catalog.errors.length)}</summary>
            <ul>
              {catalog.errors.map((issue) => (
                <li key={issue.path}>
                  <b>{issue.path}</b>
                  <span>{translateMessage(issue.message)}</span>
                </li>
              ))}
            </ul>
          </details>
        )}
        <div className="library-tools">
          <IconButton icon={FolderPlus} label={translate('新建分组')} disabled={busy} aria-expanded={form?.kind === 'folder'} onClick={() => toggleForm('folder')} />
          <IconButton icon={SquarePlus} label={translate('新建节点')} disabled={busy} aria-expanded={form?.kind === 'node'} onClick={() => toggleForm('node')} />
          <label className="library-search">
            <Search size={15} aria-hidden="true" />
            <input
              type="search"
              aria-label={translate('搜索节点')}
              placeholder={translate('搜索节点…')}
              // A narrow panel cuts the placeholder; the tooltip shows it whole.
              title={translate('搜索节点…')}
              value={view.query}
              onChange={(event) => setView({ query: event.target.value })}
            />
          </label>
        </div>
        {form && (
          <LibraryForm
            key={`${form.kind}:${form.folder}`}
            form={form}
            busy={busy}
            error={form.error}
            onSubmit={(name) => void submitForm(name)}
            onClose={() => setForm(null)}
            onType={() => form.error && setForm({ kind: form.kind, folder: form.folder })}
          />
        )}
        <FolderChildren tree={tree} folder="" />
      </div>
      {menu && <ContextMenu anchor={menu.anchor} label={translate('节点库菜单')} items={menuItems(menu)} onClose={() => setMenu(null)} />}
    </aside>
  );
});
