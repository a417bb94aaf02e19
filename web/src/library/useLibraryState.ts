// A library controller's state in React, redrawn on every change.
import { useSyncExternalStore } from 'react';
import type { LibraryController, LibraryControllerState } from './controller';

export function useLibraryState(controller: LibraryController): LibraryControllerState {
  return useSyncExternalStore(controller.subscribe, controller.getState);
}
