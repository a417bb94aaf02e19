// What leaving the page would lose: the work of an unsaved cloud project, of
// which no workspace draft is kept (a local project's draft keeps its work),
// text still being typed into it, which leaving commits into that same
// project, and a cloud save under way, which leaving cuts off.
import type { LeaveGuard } from '../../host';
import { hasUncommittedText } from '../../ui/pendingEdits';
import type { EditorCore } from '../controller/editorCore';
import type { CloudSaves } from './cloudSaves';

type GuardedCore = Pick<EditorCore, 'get' | 'set' | 'derived'>;

export function unsavedCloudWork(core: Pick<EditorCore, 'get' | 'derived'>): boolean {
  return core.get().cloudProject !== null && (core.derived().dirty || hasUncommittedText());
}

/** Shows the editor's confirmation; answers true when the user goes on. */
export function askToLeave(core: GuardedCore): Promise<boolean> {
  return new Promise((resolve) => {
    core.set({
      leavePrompt: {
        answer(leave) {
          core.set({ leavePrompt: null });
          resolve(leave);
        },
      },
    });
  });
}

/**
 * The page's say in a close of its window: it asks while work would be lost,
 * and its answer waits for cloud saves under way first, asking the user only
 * when the cloud project is still unsaved after them.
 */
export function createLeaveGuard(core: GuardedCore, saves: CloudSaves, ask: () => Promise<boolean> = () => askToLeave(core)): LeaveGuard {
  return {
    asks: () => unsavedCloudWork(core) || saves.underWay(),
    async confirm() {
      await saves.settled();
      return unsavedCloudWork(core) ? ask() : true;
    },
  };
}
