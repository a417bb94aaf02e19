// The canvas's add-node menu: the panel catalog as nested folders.
import { Folder } from 'lucide-react';
import { ContextMenu, GlyphIcon, type ContextMenuItem, type MenuAnchor } from '../../ui';
import { translate, useLanguage } from '../../i18n';
import type { Template } from '../../model/records';
import { localizeSystemDefinition } from '../../model/systemDefinitions';
import type { LibraryCatalog } from '../catalog';
import { libraryBaseName, libraryDirName } from '../paths';

export function buildAddNodeMenuItems(catalog: LibraryCatalog, onAdd: (definition: Template) => void): ContextMenuItem[] {
  const lists = new Map<string, ContextMenuItem[]>([['', []]]);
  const listOf = (folder: string) => {
    let list = lists.get(folder);
    if (!list) lists.set(folder, (list = []));
    return list;
  };
  for (const folder of catalog.folders) {
    listOf(libraryDirName(folder)).push({
      id: `folder:${folder}`,
      label: libraryBaseName(folder),
      icon: <Folder size={15} aria-hidden="true" />,
      children: listOf(folder),
    });
  }
  for (const entry of catalog.entries) {
    const definition = entry.path.includes('/:') ? localizeSystemDefinition(entry.definition) : entry.definition;
    listOf(libraryDirName(entry.path)).push({
      id: definition.id,
      label: definition.title,
      icon: <GlyphIcon glyph={definition.glyph} color={definition.color} size={13} />,
      run: () => onAdd(definition),
    });
  }
  return lists.get('')!;
}

export interface AddNodeMenuProps {
  anchor: MenuAnchor;
  catalog: LibraryCatalog;
  onAddNode(definition: Template): void;
  onDismiss(): void;
}

export function AddNodeMenu({ anchor, catalog, onAddNode, onDismiss }: AddNodeMenuProps) {
  useLanguage();
  return <ContextMenu anchor={anchor} label={translate('画布菜单')} items={buildAddNodeMenuItems(catalog, onAddNode)} onClose={onDismiss} />;
}
