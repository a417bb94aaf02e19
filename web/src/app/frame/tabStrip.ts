// When the canvas tab strip shows in full screen.

export interface TabStripState {
  fullscreen: boolean;
  /** A mouse or pen is over the tab area. */
  hover: boolean;
  /** Shown with the reveal button. */
  revealed: boolean;
  /** A tab's title is being edited. */
  editing: boolean;
  /** The closed-canvas popup is open. */
  popupOpen: boolean;
  /** The tab menu is open. */
  menuOpen: boolean;
}

export function tabStripShown({ fullscreen, hover, revealed, editing, popupOpen, menuOpen }: TabStripState): boolean {
  return !fullscreen || hover || revealed || editing || popupOpen || menuOpen;
}

/** Only a mouse or pen entering without a pressed button counts as hovering; touch never does. */
export function isHoverEntry(pointerType: string, buttons: number): boolean {
  return (pointerType === 'mouse' || pointerType === 'pen') && buttons === 0;
}
