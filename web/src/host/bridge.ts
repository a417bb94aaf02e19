// Where the front end runs, decided once at load, and its one call into the host.

/** The page's say when the window closes: whether to ask, and the user's answer (false keeps the window). */
export interface LeaveGuard {
  asks(): boolean;
  confirm(): Promise<boolean>;
}

interface HostBridge {
  desktop?: boolean;
  invoke(name: string, args?: unknown, options?: unknown): Promise<unknown>;
  /** Present in hosts that ask the page before a close; a later guard (or null) replaces it. */
  guardLeave?(guard: LeaveGuard | null): void;
}

declare global {
  interface Window {
    __KELVARIS_HOST__?: HostBridge;
  }
}

function bridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__KELVARIS_HOST__;
}

/** Whether the desktop host's marker is on the page, asked now. */
export function desktopHost(): boolean {
  return Boolean(bridge()?.desktop);
}

/** True inside the desktop host, whose marker is placed in every page it serves. */
export const isDesktop: boolean = desktopHost();

/**
 * Calls a host command. Resolves with its JSON answer (or an ArrayBuffer for raw
 * answers) and rejects with the host's error text. Only meaningful on the desktop.
 */
export function invokeCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> | ArrayBuffer = {},
  options?: unknown,
): Promise<T> {
  const host = bridge();
  if (!host) return Promise.reject('Kelvaris host is not available');
  return host.invoke(name, args, options) as Promise<T>;
}

/** The shell's own window call that the main window's capability grants. */
export function setHostFullscreen(fullscreen: boolean): Promise<void> {
  return invokeCommand<void>('shell:window.set_fullscreen', { fullscreen });
}

/** Lets the host ask the page before its window closes; null removes the guard. */
export function guardHostLeave(guard: LeaveGuard | null): void {
  bridge()?.guardLeave?.(guard);
}
