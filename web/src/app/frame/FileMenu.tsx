import { Cloud, HardDrive, Menu, RotateCcw } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import type { ProjectDocument } from '../../model/records';
import { listRecentProjects, type RecentProject, type RecentSession } from '../../files/recentProjects';
import { loadWorkspaceDraft } from '../../files/workspaceDraft';
import { ContextMenu, IconButton, type ContextMenuItem } from '../../ui';
import { isDesktop } from '../../host';
import { fileMenuRows, recentMenuEntries, type FileCommandId } from './fileMenuModel';
import { useAnchoredMenu } from './useAnchoredMenu';
import './header.css';

export interface FileMenuProps {
  /** A file operation runs, or the canvas is in full screen. */
  disabled: boolean;
  /** A project is open. */
  canSave: boolean;
  /** A canvas is active and its graph has a node. */
  canExportPng: boolean;
  /** The cloud session, whose recent cloud projects are listed too. */
  session?: RecentSession | null;
  /** The commands the editor can run; the others are not listed. */
  commands: readonly FileCommandId[];
  onCommand(id: FileCommandId): void;
  /** Opening a recent project; absent leaves the recent list out (it exists only on the desktop). */
  onOpenRecent?(entry: RecentProject): void;
  /** Recovering the stored draft; absent never offers it. */
  onRestoreDraft?(project: ProjectDocument, removedInputEdges: number): void;
}

const ENTRY_ICONS = { draft: RotateCcw, local: HardDrive, cloud: Cloud } as const;

export function FileMenu({
  disabled,
  canSave,
  canExportPng,
  session,
  commands,
  onCommand,
  onOpenRecent,
  onRestoreDraft,
}: FileMenuProps) {
  useLanguage();
  const menu = useAnchoredMenu(!disabled);

  // Built each time the submenu opens, so it reflects what was stored meanwhile.
  const recentItems = (): ContextMenuItem[] => {
    // While a project is open there is no draft to recover.
    const draft = !canSave && onRestoreDraft ? loadWorkspaceDraft() : undefined;
    return recentMenuEntries(listRecentProjects(session ?? undefined), draft).map((entry) => {
      const Icon = ENTRY_ICONS[entry.kind];
      return {
        id: entry.id,
        label: entry.label,
        description: entry.description,
        icon: <Icon size={16} aria-hidden="true" />,
        run: () => {
          if (entry.kind === 'draft') onRestoreDraft?.(entry.draft.project, entry.draft.removedInputEdges);
          else onOpenRecent?.(entry.entry);
        },
      };
    });
  };

  const rows = fileMenuRows({
    desktop: isDesktop,
    commands: new Set(commands),
    hasRecent: onOpenRecent !== undefined,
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
