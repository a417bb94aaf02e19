// The cloud's places in the editor window: the account button's answers, the
// first-sign-in advice in the notification's place, the cloud dialog and the
// management page (loaded when first shown).
import { lazy, Suspense, type ComponentType, type ReactNode } from 'react';
import type { AccountButtonProps } from '../frame';
import { PasswordAdviceToast } from '../dialogs';
import type { RootState } from '../state/rootState';
import type { FileCommands } from '../controller/fileCommands';
import { CloudDialog } from './CloudDialog';
import type { CloudSessionControl } from './cloudSession';
import type { ManagementPageProps } from '../admin/ManagementPage';

const loadManagementPage = () => import('../admin/ManagementPage');
const LazyManagementPage = lazy(loadManagementPage);
let loadedManagementPage: ComponentType<ManagementPageProps> | undefined;
let managementPagePreload: Promise<unknown> | undefined;

/**
 * Fetches the management page once someone is signed in, so that opening it
 * draws at once instead of waiting behind a loading placeholder.
 */
function preloadManagementPage(): void {
  managementPagePreload ??= loadManagementPage().then(
    (module) => {
      loadedManagementPage = module.default;
    },
    () => {
      // Tried again on the next drawing; the page's own loading shows any failure.
      managementPagePreload = undefined;
    },
  );
}

export interface CloudRegion {
  account: AccountButtonProps;
  /** The advice when it takes the notification's place, else nothing. */
  advice: ReactNode;
  dialog: ReactNode;
  management: ReactNode;
}

type AccountActions = Pick<AccountButtonProps, 'onProjects' | 'onManage' | 'onLogout'>;
type Files = Pick<FileCommands, 'requestReplace'>;
const accountActions = new WeakMap<CloudSessionControl, { files: Files; actions: AccountActions }>();

/** The account button's actions, the same functions for the window's session each time, so the header is not drawn again for them. */
function actionsOf(cloud: CloudSessionControl, files: Files): AccountActions {
  const kept = accountActions.get(cloud);
  if (kept?.files === files) return kept.actions;
  const actions: AccountActions = {
    onProjects: () => cloud.openDialog('projects'),
    onManage: () => cloud.openManagement('account'),
    onLogout: () => files.requestReplace({ kind: 'logout' }),
  };
  accountActions.set(cloud, { files, actions });
  return actions;
}

export function cloudRegion(cloud: CloudSessionControl, state: RootState, dirty: boolean, files: Files): CloudRegion {
  const { session, cloudDialog, management, cloudProject } = state;
  if (session) preloadManagementPage();
  const ManagementPage = loadedManagementPage ?? LazyManagementPage;
  return {
    account: { session, disabled: state.fileOperation, buttonRef: cloud.accountButton, ...actionsOf(cloud, files) },
    advice:
      state.firstSignInAdvice && cloudDialog === null ? (
        <PasswordAdviceToast onLater={cloud.dismissAdvice} onChangePassword={() => cloud.openManagement('password')} />
      ) : null,
    dialog: cloudDialog && (
      <CloudDialog
        view={cloudDialog}
        session={session}
        current={cloudProject}
        projectName={state.document.project.name}
        dirty={dirty}
        onLogin={cloud.handleSignedIn}
        onSaveAs={cloud.saveAsCloudProject}
        onOpen={cloud.openCloudDocument}
        onDelete={cloud.forgetDeletedCloudProject}
        onClose={cloud.closeDialog}
      />
    ),
    management: management && session && (
      <Suspense fallback={<div className="management-page" aria-busy="true" />}>
        <ManagementPage
          session={session}
          startWithPassword={management === 'password'}
          dirtyCloudProject={cloudProject !== null && dirty}
          onBack={cloud.closeManagement}
          onSessionRenewed={cloud.renewSession}
          onAccountChange={cloud.accountChanged}
        />
      </Suspense>
    ),
  };
}
