// The editor's automation region: on the desktop, the polling loop of the
// request folder, answering through the current request handler.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { AutomationHandler } from '../../automation';
import { startAutomationPolling } from '../../automation/polling';
import { isDesktop } from '../../host';
import type { LibraryCatalog } from '../../library';
import type { ProjectActions } from '../actions/projectActions';
import { notReadyReply } from './automationReplies';
import type { AutomationLibrary } from './automationRequests';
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

type AutomationRequests = ReturnType<typeof import('./automationRequests').createAutomationRequests>;

export function useAutomation(core: EditorCore, actions: ProjectActions, library: EditorLibrary, panelCatalog: () => LibraryCatalog): void {
  // The request handling, with the plan executor and its operations, is not
  // part of the start-up script: it loads once the editor is drawn.
  const [requests] = useState(() => {
    let loading: Promise<AutomationRequests> | undefined;
    return () =>
      (loading ??= import('./automationRequests').then(
        (module) => module.createAutomationRequests(core, actions, automationLibrary(library, panelCatalog)),
        (error: unknown) => {
          loading = undefined;
          throw error;
        },
      ));
  });
  // Until the first layout pass the editor is not drawn: requests are answered busy.
  const handler = useRef<AutomationHandler>(notReadyReply);
  useLayoutEffect(() => {
    handler.current = async (plan) => (await requests()).handle(plan);
  }, [requests]);
  // Announced to the folder as soon as the editor is in the page, not after its first paint.
  useLayoutEffect(() => (isDesktop ? startAutomationPolling((plan) => handler.current(plan)) : undefined), []);
  useEffect(() => {
    if (isDesktop) requests().catch(() => undefined);
  }, [requests]);
}
