// Where the front end runs, decided once at load, and its one call into the host.

interface HostBridge {
  desktop?: boolean;
  invoke(name: string, args?: unknown, options?: unknown): Promise<unknown>;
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
