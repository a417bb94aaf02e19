// The drawer the cards use: the host on the desktop, a sandboxed frame in a
// browser (made on first use); tests provide their own.
import { createContext, useContext } from 'react';
import { isDesktop } from '../../host';
import { createFrameDrawer } from './frameDrawer';
import { hostDrawer } from './hostDrawer';
import type { Drawer } from './types';

let frameDrawer: Drawer | undefined;

export const platformDrawer: Drawer = (request, signal) => (isDesktop ? hostDrawer : (frameDrawer ??= createFrameDrawer()))(request, signal);

export const DrawerContext = createContext<Drawer>(platformDrawer);

export function useDrawer(): Drawer {
  return useContext(DrawerContext);
}
