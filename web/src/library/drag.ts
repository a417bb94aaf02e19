// The drag data that carries library entries to the panel's folders and to the canvas.
import { isBuiltinFolderPath } from '../model/builtins';

export const LIBRARY_DRAG_TYPE = 'application/x-kelvaris-library-node';

export function setLibraryDragData(transfer: DataTransfer, paths: readonly string[]): void {
  transfer.setData(LIBRARY_DRAG_TYPE, JSON.stringify(paths));
  transfer.effectAllowed = 'copyMove';
}

export function hasLibraryDragData(transfer: DataTransfer | null): boolean {
  return transfer !== null && [...transfer.types].includes(LIBRARY_DRAG_TYPE);
}

/** The dragged entry paths; none when the data is missing or not an array of texts. */
export function readLibraryDragPaths(transfer: DataTransfer | null): string[] {
  let value: unknown;
  try {
    value = JSON.parse(transfer?.getData(LIBRARY_DRAG_TYPE) ?? '');
  } catch {
    return [];
  }
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

/** The folder of the nearest drop target; none outside one and inside the built-in folder. */
export function libraryDropFolder(element: Element | null): string | undefined {
  const target = element?.closest('[data-library-folder]');
  const folder = target?.getAttribute('data-library-folder');
  if (folder === undefined || folder === null || isBuiltinFolderPath(folder)) return undefined;
  return folder;
}
