// The rows of the preset conflict dialog.

/** One preset whose project and library versions differ. */
export interface PresetConflict {
  embedded: { id: string; title: string };
  local: { id?: string; title: string };
}

export type PresetConflictChoice = 'project' | 'local' | null;

export interface PresetConflictRow {
  key: string;
  title: string;
  /** The library's name, only when it differs from the project's. */
  libraryTitle?: string;
}

export function presetConflictRows(conflicts: readonly PresetConflict[]): PresetConflictRow[] {
  return conflicts.map(({ embedded, local }) => {
    const row: PresetConflictRow = { key: embedded.id, title: embedded.title || embedded.id };
    if (local.title !== embedded.title) row.libraryTitle = local.title || local.id || embedded.id;
    return row;
  });
}
