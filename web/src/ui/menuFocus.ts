export type MenuMoveKey = 'ArrowDown' | 'ArrowUp' | 'Home' | 'End';

export function isMenuMoveKey(key: string): key is MenuMoveKey {
  return key === 'ArrowDown' || key === 'ArrowUp' || key === 'Home' || key === 'End';
}

/**
 * Index of the item to focus among `count` enabled items after a key, with
 * wrap-around. `current` is -1 when focus is on none of them.
 */
export function moveMenuIndex(current: number, count: number, key: MenuMoveKey): number {
  if (count <= 0) return -1;
  switch (key) {
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    case 'ArrowDown':
      return current < 0 ? 0 : (current + 1) % count;
    case 'ArrowUp':
      return current < 0 ? count - 1 : (current - 1 + count) % count;
  }
}

/** The enabled buttons of a menu panel, in order. */
export function enabledButtons(panel: Element | null | undefined): HTMLButtonElement[] {
  if (!panel) return [];
  return [...panel.querySelectorAll<HTMLButtonElement>('button:not(:disabled)')];
}

/** Moves focus among the enabled buttons of a panel; true when the key was used. */
export function moveMenuFocus(panel: Element | null | undefined, key: MenuMoveKey): boolean {
  const buttons = enabledButtons(panel);
  if (buttons.length === 0) return false;
  const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
  buttons[moveMenuIndex(current, buttons.length, key)].focus();
  return true;
}
