// The file menu's rows and the entries of its recent-projects submenu.
import {
  CircleQuestionMark,
  FilePlusCorner,
  FolderOpen,
  History,
  ImageDown,
  Save,
  SaveAll,
  Settings,
  type LucideIcon,
} from 'lucide-react';
import { translate } from '../../i18n';
import { recentDisplayTarget, type RecentProject } from '../../files/recentProjects';
import type { LoadedDraft } from '../../files/workspaceDraft';

export type FileCommandId = 'new' | 'open' | 'recent' | 'save' | 'save-as' | 'export-png' | 'settings' | 'help';

export interface FileMenuCommand {
  id: FileCommandId;
  /** Source text, translated where drawn. */
  label: string;
  icon: LucideIcon;
  shortcut?: string;
}

export const fileMenuCommands: readonly FileMenuCommand[] = Object.freeze([
  { id: 'new', label: '新建', icon: FilePlusCorner },
  { id: 'open', label: '打开', icon: FolderOpen, shortcut: 'Ctrl+O' },
  { id: 'recent', label: '最近打开的项目', icon: History },
  { id: 'save', label: '保存', icon: Save, shortcut: 'Ctrl+S' },
  { id: 'save-as', label: '另存为', icon: SaveAll, shortcut: 'Ctrl+Shift+S' },
  { id: 'export-png', label: '导出高清 PNG', icon: ImageDown },
  { id: 'settings', label: '设置', icon: Settings },
  { id: 'help', label: '帮助', icon: CircleQuestionMark },
]);

export interface FileMenuRowInput {
  desktop: boolean;
  /** The commands the editor can run; "recent" also needs a recent list. */
  commands: ReadonlySet<FileCommandId>;
  hasRecent: boolean;
  canSave: boolean;
  canExportPng: boolean;
}

export interface FileMenuRow {
  command: FileMenuCommand;
  disabled: boolean;
}

/** The rows shown, in menu order. The recent list exists only in the desktop host. */
export function fileMenuRows({ desktop, commands, hasRecent, canSave, canExportPng }: FileMenuRowInput): FileMenuRow[] {
  const rows: FileMenuRow[] = [];
  for (const command of fileMenuCommands) {
    if (command.id === 'recent') {
      if (desktop && hasRecent) rows.push({ command, disabled: false });
      continue;
    }
    if (!commands.has(command.id)) continue;
    let disabled = false;
    if (command.id === 'save' || command.id === 'save-as') disabled = !canSave;
    else if (command.id === 'export-png') disabled = !canExportPng;
    rows.push({ command, disabled });
  }
  return rows;
}

export type RecentMenuEntry =
  | { id: string; kind: 'draft'; label: string; description: string; draft: LoadedDraft }
  | { id: string; kind: 'local' | 'cloud'; label: string; description: string; entry: RecentProject };

/** The submenu's entries: an unsaved draft first (only a dirty one), then the recent projects. */
export function recentMenuEntries(projects: readonly RecentProject[], draft: LoadedDraft | undefined): RecentMenuEntry[] {
  const entries: RecentMenuEntry[] = [];
  if (draft?.dirty) {
    entries.push({
      id: 'recover-draft',
      kind: 'draft',
      label: translate('恢复未保存的草稿'),
      description: draft.project.name || translate('未命名项目'),
      draft,
    });
  }
  for (const entry of projects) {
    entries.push({
      id: `${entry.kind}:${entry.target}`,
      kind: entry.kind,
      label: entry.name || translate('未命名项目'),
      description: entry.kind === 'local' ? recentDisplayTarget(entry) : translate('云端项目'),
      entry,
    });
  }
  return entries;
}
