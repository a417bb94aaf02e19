// The editor's automation region: on the desktop, the polling loop of the
// request folder, answering through the current request handler.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { startAutomationPolling, type AutomationHandler } from '../../automation';
import { LIBRARY_UNAVAILABLE_MESSAGE } from '../../automation/templateConflicts';
import { isDesktop } from '../../host';
import type { ProjectActions } from '../actions/projectActions';
import { createAutomationRequests, notReadyReply, type AutomationLibrary } from './automationRequests';
import { builtinCatalog, displayedDefinition } from './catalog';
import type { EditorCore } from './editorCore';

/** The library as requests see it until the node library is wired in: the built-in nodes only. */
export function builtinAutomationLibrary(): AutomationLibrary {
  return {
    localTemplates: () => builtinCatalog().map((entry) => entry.definition),
    builtins: () => builtinCatalog().map(displayedDefinition),
    startProject: (project) => project,
    reloadedDefinitions: async () => undefined,
    savePresets: async () => {
      throw new Error(LIBRARY_UNAVAILABLE_MESSAGE);
    },
  };
}

export function useAutomation(core: EditorCore, actions: ProjectActions): void {
  const [requests] = useState(() => createAutomationRequests(core, actions, builtinAutomationLibrary()));
  // Until the first layout pass the editor is not drawn: requests are answered busy.
  const handler = useRef<AutomationHandler>(notReadyReply);
  useLayoutEffect(() => {
    handler.current = requests.handle;
  });
  useEffect(() => (isDesktop ? startAutomationPolling((plan) => handler.current(plan)) : undefined), []);
}
