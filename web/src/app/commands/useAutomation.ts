// The editor's automation region: on the desktop, the polling loop of the
// request folder, answering through the current request handler.
import { useLayoutEffect, useRef, useState } from 'react';
import { startAutomationPolling, type AutomationHandler } from '../../automation';
import { isDesktop } from '../../host';
import type { LibraryCatalog } from '../../library';
import type { ProjectActions } from '../actions/projectActions';
import { createAutomationRequests, notReadyReply, type AutomationLibrary } from './automationRequests';
import { builtinDefinitions } from './catalog';
import type { EditorCore } from './editorCore';
import type { EditorLibrary } from './libraryCommands';

/** The node library as requests see it: the local library, and the built-ins of the panel's catalog. */
export function automationLibrary(library: EditorLibrary, panelCatalog: () => LibraryCatalog): AutomationLibrary {
  return {
    localTemplates: () => library.local.getState().catalog.entries.map((entry) => entry.definition),
    builtins: () => builtinDefinitions(panelCatalog()),
    startProject: (project) => library.newProjectBase(project),
    reloadedDefinitions: () => library.reloadedLocalDefinitions(),
    savePresets: (ids) => library.savePresets(ids),
  };
}

export function useAutomation(core: EditorCore, actions: ProjectActions, library: EditorLibrary, panelCatalog: () => LibraryCatalog): void {
  const [requests] = useState(() => createAutomationRequests(core, actions, automationLibrary(library, panelCatalog)));
  // Until the first layout pass the editor is not drawn: requests are answered busy.
  const handler = useRef<AutomationHandler>(notReadyReply);
  useLayoutEffect(() => {
    handler.current = requests.handle;
  });
  // Announced to the folder as soon as the editor is in the page, not after its first paint.
  useLayoutEffect(() => (isDesktop ? startAutomationPolling((plan) => handler.current(plan)) : undefined), []);
}
