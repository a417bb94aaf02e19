import { useEffect, useRef } from 'react';
import { isDesktop, setHostFullscreen } from '../../host';

/**
 * Enters or leaves full screen: the host window on the desktop, the document
 * element in a browser. A browser request that is already satisfied is skipped,
 * so leaving twice never throws.
 */
export async function switchFullscreen(flag: boolean): Promise<void> {
  if (isDesktop) {
    await setHostFullscreen(flag);
    return;
  }
  const active = Boolean(document.fullscreenElement);
  if (flag && !active) await document.documentElement.requestFullscreen();
  else if (!flag && active) await document.exitFullscreen();
}

/**
 * Calls `onExit` when a browser's full screen ends by itself (its own Escape
 * handling, for example). The desktop host reports nothing of the kind.
 */
export function useBrowserFullscreenExit(onExit: () => void): void {
  const latest = useRef(onExit);
  useEffect(() => {
    latest.current = onExit;
  });
  useEffect(() => {
    if (isDesktop) return;
    const handle = () => {
      if (!document.fullscreenElement) latest.current();
    };
    document.addEventListener('fullscreenchange', handle);
    return () => document.removeEventListener('fullscreenchange', handle);
  }, []);
}
