import { Cloud, HardDrive, Menu, RotateCcw } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import type { ProjectDocument } from '../../model/records';
import { ContextMenu, IconButton, type ContextMenuItem } from '../../canvas/widgets';
import { isDesktop } from '../host';
import {
  fileMenuRows,
  recentMenuEntries,
  type FileCommandId,
  type RecentMenuDraft,
  type RecentMenuEntry,
  type RecentMenuProject,
} from './fileMenuModel';
import { useAnchoredMenu } from './useAnchoredMenu';
import './frame.css';

/** Where the recent-projects submenu reads its entries, each time it opens. */
export interface FileMenuRecentSource<R extends RecentMenuProject> {
  /** Newest first. */
  list(): readonly R[];
  /** The text shown for a local entry. */
  describeLocal(entry: R): string;
  /** The stored workspace draft; asked only while no project is open. */
  loadDraft?(): RecentMenuDraft | undefined;
}

export interface FileMenuProps<R extends RecentMenuProject = RecentMenuProject> {
  /** A file operation runs, or the canvas is in full screen. */
  disabled: boolean;
  /** A project is open. */
  canSave: boolean;
  /** A canvas is active and its graph has a node. */
  canExportPng: boolean;
  /** The commands the editor can run; the others are not listed. */
  commands: readonly FileCommandId[];
  onCommand(id: FileCommandId): void;
  /** Recent projects (desktop only); absent leaves the row out. */
  recent?: FileMenuRecentSource<R>;
  onOpenRecent?(entry: R): void;
  /** Recovering the stored draft; absent never offers it. */
  onRestoreDraft?(project: ProjectDocument, removedInputEdges: number): void;
}

const ENTRY_ICONS = { draft: RotateCcw, local: HardDrive, cloud: Cloud } as const;

export function FileMenu<R extends RecentMenuProject>({
  disabled,
  canSave,
  canExportPng,
  commands,
  onCommand,
  recent,
  onOpenRecent,
  onRestoreDraft,
}: FileMenuProps<R>) {
  useLanguage();
  const menu = useAnchoredMenu(!disabled);

  const recentItems = (): ContextMenuItem[] => {
    if (!recent || !onOpenRecent) return [];
    // While a project is open there is no draft to recover.
    const draft = !canSave && onRestoreDraft ? recent.loadDraft?.() : undefined;
    return recentMenuEntries(recent.list(), draft, (entry) => recent.describeLocal(entry)).map((entry: RecentMenuEntry<R>) => {
      const Icon = ENTRY_ICONS[entry.kind];
      return {
        id: entry.id,
        label: entry.label,
        description: entry.description,
        icon: <Icon size={16} aria-hidden="true" />,
        run: () => {
          if (entry.kind === 'draft') onRestoreDraft?.(entry.draft.project, entry.draft.removedInputEdges);
          else onOpenRecent(entry.entry);
        },
      };
    });
  };

  const rows = fileMenuRows({
    desktop: isDesktop,
    commands: new Set(commands),
    hasRecent: Boolean(recent && onOpenRecent),
    canSave,
    canExportPng,
  });
  const items: ContextMenuItem[] = rows.map(({ command, disabled: rowDisabled }) => {
    const Icon = command.icon;
    const item: ContextMenuItem = {
      id: command.id,
      label: translate(command.label),
      icon: <Icon size={16} aria-hidden="true" />,
      disabled: rowDisabled,
    };
    if (command.shortcut) item.shortcut = command.shortcut;
    if (command.id === 'recent') {
      item.children = recentItems;
      item.emptyLabel = translate('还没有最近打开的项目。');
    } else {
      item.run = () => onCommand(command.id);
    }
    return item;
  });

  return (
    <>
      <IconButton
        icon={Menu}
        label={translate('文件菜单')}
        className="file-menu-button"
        disabled={disabled}
        aria-haspopup="menu"
        aria-expanded={menu.anchor !== null}
        onClick={menu.onTriggerClick}
        onKeyDown={menu.onTriggerKeyDown}
      />
      {menu.anchor && <ContextMenu anchor={menu.anchor} label={translate('文件')} items={items} onClose={menu.close} />}
    </>
  );
}
