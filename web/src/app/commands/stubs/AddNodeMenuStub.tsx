// The canvas menu that adds a node at the clicked point. A stand-in until the
// node library's add-node menu takes its place.
import { Folder } from 'lucide-react';
import { ContextMenu, GlyphIcon, type ContextMenuItem, type MenuAnchor } from '../../../canvas/widgets';
import { translate, useLanguage } from '../../../i18n';
import type { Template } from '../../../model/records';
import type { CatalogEntry } from '../catalog';
import { catalogMenu } from './catalogMenu';

export interface AddNodeMenuStubProps {
  anchor: MenuAnchor;
  catalog: readonly CatalogEntry[];
  onAddNode(definition: Template): void;
  onDismiss(): void;
}

export function AddNodeMenuStub({ anchor, catalog, onAddNode, onDismiss }: AddNodeMenuStubProps) {
  useLanguage();
  const { folders, top } = catalogMenu(catalog);
  const item = (definition: Template): ContextMenuItem => ({
    id: definition.id,
    label: definition.title,
    icon: <GlyphIcon glyph={definition.glyph} color={definition.color} size={13} />,
    run: () => onAddNode(definition),
  });
  const items: ContextMenuItem[] = [
    ...folders.map(({ folder, definitions }) => ({
      id: `folder:${folder}`,
      label: folder.slice(folder.lastIndexOf('/') + 1),
      icon: <Folder size={15} aria-hidden="true" />,
      children: definitions.map(item),
    })),
    ...top.map(item),
  ];
  return <ContextMenu anchor={anchor} label={translate('画布菜单')} items={items} onClose={onDismiss} />;
}
