// The administrator's directory of accounts: loaded when shown, reloaded on
// request and whenever an expiry or a sign-in lock falls due. A failed load
// keeps the previous list and holds the timer back.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import {
  DIRECTORY_HOLD_BACK_MS,
  directoryRefreshDelay,
  fetchUserDirectory,
  type CloudSession,
  type CloudUser,
  type DirectoryClock,
} from '../../cloud';

export interface UserDirectoryState {
  users: CloudUser[];
  setUsers: Dispatch<SetStateAction<CloudUser[]>>;
  clock: DirectoryClock | null;
  loading: boolean;
  reload(): void;
}

export interface UserDirectoryOptions {
  /** An administrator looks at the user management. */
  shown: boolean;
  /** An action runs: the timer waits. */
  busy: boolean;
  onLoaded(users: CloudUser[]): void;
  onFailed(error: unknown): void;
}

export function useUserDirectory(session: CloudSession, { shown, busy, onLoaded, onFailed }: UserDirectoryOptions): UserDirectoryState {
  const [users, setUsers] = useState<CloudUser[]>([]);
  const [clock, setClock] = useState<DirectoryClock | null>(null);
  const [loading, setLoading] = useState(shown);
  const [counter, setCounter] = useState(0);
  const holdBack = useRef(0);
  const callbacks = useRef({ onLoaded, onFailed });
  callbacks.current = { onLoaded, onFailed };

  useEffect(() => {
    if (!shown) return;
    let live = true;
    setLoading(true);
    fetchUserDirectory(session).then(
      (directory) => {
        if (!live) return;
        holdBack.current = 0;
        setClock({ serverTime: directory.serverTime, timeZone: directory.timeZone, receivedAt: performance.now() });
        setUsers(directory.users);
        callbacks.current.onLoaded(directory.users);
      },
      (error: unknown) => {
        if (!live) return;
        holdBack.current = performance.now() + DIRECTORY_HOLD_BACK_MS;
        callbacks.current.onFailed(error);
      },
    ).finally(() => {
      if (live) setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [session, shown, counter]);

  const reload = () => {
    setLoading(true);
    setCounter((value) => value + 1);
  };

  useEffect(() => {
    if (!shown || !clock || loading || busy) return;
    const delay = directoryRefreshDelay(users, clock, performance.now(), holdBack.current);
    if (delay === undefined) return;
    const timer = setTimeout(reload, delay);
    return () => clearTimeout(timer);
  }, [shown, clock, users, loading, busy]);

  return { users, setUsers, clock, loading, reload };
}
