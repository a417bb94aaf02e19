import { useEffect, useRef, useState } from 'react';
import { describeError } from '../dialogs';
import type { CloudNote } from './CloudMessage';

export interface CloudAction {
  busy: boolean;
  /**
   * Runs one action at a time: busy while it runs, the target message cleared
   * first and set to the failure's text when it fails. Nothing is set once
   * the component is gone.
   */
  run(setMessage: (note: CloudNote | null) => void, action: () => Promise<void>): Promise<void>;
  /** The component is still drawn. */
  mounted(): boolean;
}

export function useCloudAction(): CloudAction {
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return {
    busy,
    mounted: () => mounted.current,
    async run(setMessage, action) {
      setBusy(true);
      setMessage(null);
      try {
        await action();
      } catch (error) {
        if (mounted.current) setMessage({ text: describeError(error), error: true });
      } finally {
        if (mounted.current) setBusy(false);
      }
    },
  };
}
