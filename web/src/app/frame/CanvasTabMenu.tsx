import { Trash2, X } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { ContextMenu, type MenuAnchor } from '../../ui';

export interface CanvasTabMenuProps {
  anchor: MenuAnchor;
  onClose(): void;
  /** Closes the tab the menu was opened for. */
  onCloseTab(): void;
  /** Deletes the canvas the menu was opened for. */
  onDelete(): void;
}

/** The menu of one canvas tab, opened from the tab or from the reopen button. */
export function CanvasTabMenu({ anchor, onClose, onCloseTab, onDelete }: CanvasTabMenuProps) {
  useLanguage();
  return (
    <ContextMenu
      anchor={anchor}
      label={translate('画布菜单')}
      onClose={onClose}
      items={[
        { id: 'close', label: translate('关闭'), icon: <X size={15} aria-hidden="true" />, run: onCloseTab },
        { id: 'delete', label: translate('删除'), icon: <Trash2 size={15} aria-hidden="true" />, danger: true, run: onDelete },
      ]}
    />
  );
}
