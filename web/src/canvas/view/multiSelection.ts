// Whether a click, a drag or a selection key adds to the selection (or takes
// a selected item out of it) is read from the modifier keys the event itself
// carries. The canvas library can watch those keys on the document instead,
// but then every press and release of Control (Control+Z included) re-renders
// its pane and runs every selector of its store, on a large canvas too.

/** The library's flag, as its store holds it. */
export interface MultiSelectionStore {
  getState(): { multiSelectionActive: boolean };
  setState(partial: { multiSelectionActive: boolean }): void;
}

type Modifiers = Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'shiftKey'>;

/** The keys with which the library selects or unselects a focused node or wire. */
export const SELECTION_KEYS: readonly string[] = ['Enter', ' ', 'Escape'];

/** Control, Meta or Shift held. */
export function addsToSelection(event: Modifiers): boolean {
  return event.ctrlKey || event.metaKey || event.shiftKey;
}

/** Before a press reaches the library: sets its flag from the press's modifiers, when they differ. */
export function followPress(store: MultiSelectionStore, event: Modifiers): void {
  const active = addsToSelection(event);
  if (store.getState().multiSelectionActive !== active) store.setState({ multiSelectionActive: active });
}

/** Before a key reaches the library: the same, for the keys that select a focused item. */
export function followKey(store: MultiSelectionStore, event: Modifiers & { key: string }): void {
  if (SELECTION_KEYS.includes(event.key)) followPress(store, event);
}
