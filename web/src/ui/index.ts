export { accentStyle } from './accent';
export { GLYPH_ICONS, GlyphIcon, type GlyphIconProps } from './GlyphIcon';
export { PortTypeBadge } from './PortTypeBadge';
export { UnsavedTemplateMark } from './UnsavedTemplateMark';
export { IconButton, type IconButtonProps } from './IconButton';
export { InlineEditor, type InlineEditorProps } from './InlineEditor';
export { inlineEditKeyAction, type InlineEditAction } from './inlineEditKeys';
export { usePopupMenu, type PopupMenuState } from './usePopupMenu';
export { ContextMenu, type ContextMenuProps } from './ContextMenu';
export { itemKey, menuLevels, type ContextMenuItem, type MenuLevel } from './contextMenuModel';
export {
  clampMenuPosition,
  focusQuietly,
  isPointAnchor,
  menuAnchorFromEvent,
  placeMenu,
  submenuPlacement,
  type ElementAnchor,
  type MenuAnchor,
  type PointAnchor,
} from './placement';
export { moveMenuIndex } from './menuFocus';
