// Text typed into a field that commits on Enter or on leaving it is not in
// the project yet, and a save by key or by automation leaves the focus where
// it is. Whatever stores the project commits these edits first.
const pending = new Set<() => void>();

/** Registers the commit of an edit in progress; answers its withdrawal. */
export function registerPendingEdit(commit: () => void): () => void {
  pending.add(commit);
  return () => {
    pending.delete(commit);
  };
}

/** Commits every edit in progress, as leaving its field would. */
export function commitPendingEdits(): void {
  for (const commit of [...pending]) commit();
}
