import { useCallback, useState } from 'react';
import { useStoreApi, type OnConnectStart } from '@xyflow/react';
import type { PendingSide } from './ConnectHint';

export interface ClickConnect {
  /** The side the user must pick next, while a click-connection is pending. */
  pending: PendingSide | undefined;
  onClickConnectStart: OnConnectStart;
  onClickConnectEnd(): void;
  cancel(): void;
}

/** A connection made by clicking one port and then another; the library keeps the first port. */
export function useClickConnect(): ClickConnect {
  const store = useStoreApi();
  const [pending, setPending] = useState<PendingSide | undefined>(undefined);
  const onClickConnectStart: OnConnectStart = useCallback((_event, { handleType }) => {
    setPending(handleType === 'target' ? 'outputs' : 'inputs');
  }, []);
  const onClickConnectEnd = useCallback(() => setPending(undefined), []);
  const cancel = useCallback(() => {
    if (store.getState().connectionClickStartHandle) store.setState({ connectionClickStartHandle: null });
    setPending(undefined);
  }, [store]);
  return { pending, onClickConnectStart, onClickConnectEnd, cancel };
}
