/** The properties column is never narrower than this. */
export const minInspectorWidth = 240;

export const INSPECTOR_KEY_STEP = 16;

/** Half the workspace, the widest the column may be. */
export function maxInspectorWidth(workspaceWidth: number): number {
  return Math.floor(workspaceWidth / 2);
}

/** A requested width, rounded and kept within the bounds; the minimum wins on a narrow workspace. */
export function clampInspectorWidth(width: number, workspaceWidth: number): number {
  return Math.max(minInspectorWidth, Math.min(Math.round(width), maxInspectorWidth(workspaceWidth)));
}
