// Library controllers in React: the state of one, and one made for a component.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { createLibraryController, type LibraryController, type LibraryControllerState } from './controller';
import { openLibraryStore } from './stores/openStore';

/** The controller's state, redrawn on every change. */
export function useLibraryState(controller: LibraryController): LibraryControllerState {
  return useSyncExternalStore(controller.subscribe, controller.getState);
}

/** A controller owned by the component; with `connectAtStart` it connects the local store at mount. */
export function useNodeLibrary(connectAtStart = false): LibraryController & LibraryControllerState {
  const [controller] = useState(() => createLibraryController(connectAtStart ? { openStore: openLibraryStore } : {}));
  useEffect(() => controller.start(), [controller]);
  return { ...controller, ...useLibraryState(controller) };
}
