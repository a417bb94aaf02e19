// Text typed into a field that commits on Enter or on leaving it is not in
// the project yet, and a save by key or by automation leaves the focus where
// it is. Whatever stores the project commits these edits first, and whatever
// asks before work is lost counts text that differs from its committed value.

export interface PendingEdit {
  /** Commits the text as leaving the field would. */
  commit(): void;
  /** Whether the field's text differs from the value it would change. */
  changed(): boolean;
}

const pending = new Set<PendingEdit>();
const listeners = new Set<() => void>();

/** Told by a field when its text changed or its edit ended, so that listeners may ask `hasUncommittedText` again. */
export function pendingEditChanged(): void {
  for (const listener of [...listeners]) listener();
}

/** Registers an edit in progress; answers its withdrawal. */
export function registerPendingEdit(edit: PendingEdit): () => void {
  pending.add(edit);
  pendingEditChanged();
  return () => {
    if (pending.delete(edit)) pendingEditChanged();
  };
}

/** Commits every edit in progress, as leaving its field would. */
export function commitPendingEdits(): void {
  for (const edit of [...pending]) edit.commit();
}

/** Whether any field holds text that differs from its committed value. */
export function hasUncommittedText(): boolean {
  for (const edit of pending) if (edit.changed()) return true;
  return false;
}

/** Calls `listener` whenever an edit starts, ends or its text changes; answers the function that stops it. */
export function subscribePendingEdits(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
