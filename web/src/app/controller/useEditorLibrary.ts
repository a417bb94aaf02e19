// The library as the editor root draws it: the panel catalog of the active
// controller and the panel's properties, redrawn when either controller changes.
import { useEffect } from 'react';
import { useLibraryState, type LibraryPanelProps, type PanelCatalog } from '../../library';
import type { RootState } from '../state/rootState';
import { panelCatalogFor } from './catalog';
import type { EditorLibrary } from './libraryCommands';

export interface DrawnLibrary {
  catalog: PanelCatalog;
  panel: Omit<LibraryPanelProps, 'open' | 'onClose'>;
}

export function useEditorLibrary(library: EditorLibrary, state: RootState): DrawnLibrary {
  const local = useLibraryState(library.local);
  const cloud = useLibraryState(library.cloud);
  useEffect(() => library.start(), [library]);
  const shown = state.cloudProject ? cloud : local;
  const catalog = panelCatalogFor(state.document.project, shown.catalog);
  return {
    catalog,
    panel: {
      ...library.panel,
      catalog,
      error: shown.error,
      saveDisabled: state.fileOperation || !shown.ready,
      view: state.view.library,
    },
  };
}
