// Leaving the page while work would be lost asks first: on the desktop the
// host asks the page when its window closes (and shows the editor's
// confirmation), in a browser the page's own leave prompt asks.
import { useEffect } from 'react';
import { guardHostLeave, isDesktop } from '../../host';
import type { EditorCore } from '../controller/editorCore';
import type { CloudSaves } from './cloudSaves';
import { createLeaveGuard } from './leaveGuard';
import { subscribePendingEdits } from '../../ui/pendingEdits';

const holdPage = (event: BeforeUnloadEvent) => {
  event.preventDefault();
  // Browsers before the standard prompt only on a set return value.
  event.returnValue = true;
};

export function useLeaveGuard(core: EditorCore, saves: CloudSaves, desktop = isDesktop): void {
  useEffect(() => {
    const guard = createLeaveGuard(core, saves);
    if (desktop) {
      guardHostLeave(guard);
      return () => guardHostLeave(null);
    }
    // Listened to only while it would ask: a page with such a listener may be
    // kept out of the browser's back-forward cache.
    let listening = false;
    const follow = () => {
      const asks = guard.asks();
      if (asks === listening) return;
      listening = asks;
      if (asks) window.addEventListener('beforeunload', holdPage);
      else window.removeEventListener('beforeunload', holdPage);
    };
    follow();
    const stopStore = core.store.subscribe(follow);
    const stopSaves = saves.subscribe(follow);
    const stopTyping = subscribePendingEdits(follow);
    return () => {
      stopStore();
      stopSaves();
      stopTyping();
      window.removeEventListener('beforeunload', holdPage);
    };
  }, [core, saves, desktop]);
}
