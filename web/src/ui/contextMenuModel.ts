import type { ReactNode } from 'react';

export interface ContextMenuItem {
  /** Key within its level; the label serves when absent. */
  id?: string;
  /** Already translated. */
  label: string;
  description?: string;
  icon?: ReactNode;
  shortcut?: string;
  disabled?: boolean;
  danger?: boolean;
  /** A submenu; a function is called each time the submenu opens. */
  children?: ContextMenuItem[] | (() => ContextMenuItem[]);
  /** Shown in this item's submenu when it has no entries. */
  emptyLabel?: string;
  run?: () => void;
}

/** One open submenu: the item that opened it and, for a function, the entries it gave. */
export interface MenuPathEntry<Opener = Element> {
  key: string;
  opener: Opener;
  children: ContextMenuItem[];
}

export interface MenuLevel {
  items: ContextMenuItem[];
  label: string;
  emptyLabel?: string;
}

export function itemKey(item: ContextMenuItem): string {
  return item.id ?? item.label;
}

export function hasChildren(item: ContextMenuItem): boolean {
  return item.children !== undefined;
}

/** Entries of an item's submenu at the moment it opens. */
export function loadChildren(item: ContextMenuItem): ContextMenuItem[] {
  const { children } = item;
  if (children === undefined) return [];
  return typeof children === 'function' ? children() : children;
}

/**
 * The levels to draw: the root, then for each open submenu the children of the
 * item with that key in the level above. Building stops at the first entry
 * whose item is gone or has no submenu any more (the items changed while open).
 */
export function menuLevels(items: ContextMenuItem[], label: string, path: readonly MenuPathEntry<unknown>[]): MenuLevel[] {
  const levels: MenuLevel[] = [{ items, label }];
  for (const entry of path) {
    const above = levels[levels.length - 1].items;
    const item = above.find((candidate) => itemKey(candidate) === entry.key);
    if (!item || item.children === undefined) break;
    const children = typeof item.children === 'function' ? entry.children : item.children;
    const level: MenuLevel = { items: children, label: item.label };
    if (item.emptyLabel !== undefined) level.emptyLabel = item.emptyLabel;
    levels.push(level);
  }
  return levels;
}
