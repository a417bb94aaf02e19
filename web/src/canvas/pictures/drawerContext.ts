// The drawer the cards use: the host on the desktop, a sandboxed frame in a
// browser (made on first use); tests provide their own.
import { createContext, useContext } from 'react';
import { isDesktop } from '../../host';
import { createFrameDrawer } from './frameDrawer';
import { hostDrawer } from './hostDrawer';
import limits from '../../../../config/pictures.json';
import type { Drawer, DrawRequest } from './types';

let frameDrawer: Drawer | undefined;

// The host queues drawings of its own, in the page's order: it is handed many
// more than it runs, so that it starts the next as one ends, not once the
// page has heard of it.
export const platformDrawer: Drawer = Object.assign(
  (request: DrawRequest, signal?: AbortSignal) => (isDesktop ? hostDrawer : (frameDrawer ??= createFrameDrawer()))(request, signal),
  { atOnce: isDesktop ? limits.drawRunning + limits.drawHostQueued : undefined },
);

export const DrawerContext = createContext<Drawer>(platformDrawer);

export function useDrawer(): Drawer {
  return useContext(DrawerContext);
}
