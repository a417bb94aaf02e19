import type { MouseEvent as ReactMouseEvent } from 'react';

/** Window gap kept around every popup panel. */
export const MENU_MARGIN = 4;

export interface PanelBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

/** Where a panel of the given size goes when asked for (x, y): clamped into the window. */
export function clampMenuPosition(
  x: number,
  y: number,
  width: number,
  height: number,
  viewWidth: number,
  viewHeight: number,
): { left: number; top: number } {
  return {
    left: Math.max(MENU_MARGIN, Math.min(x, viewWidth - width - MENU_MARGIN)),
    top: Math.max(MENU_MARGIN, Math.min(y, viewHeight - height - MENU_MARGIN)),
  };
}

/** Puts a fixed-position panel at (x, y), kept inside the window. */
export function placeMenu(panel: HTMLElement, x: number, y: number): void {
  const { width, height } = panel.getBoundingClientRect();
  const { left, top } = clampMenuPosition(x, y, width, height, window.innerWidth, window.innerHeight);
  panel.style.left = `${left}px`;
  panel.style.top = `${top}px`;
}

export interface SubmenuPlacement {
  x: number;
  y: number;
  /** Only for element anchors whose submenu is wider than the room on its side. */
  maxWidth?: number;
}

/**
 * Position of a submenu beside its parent panel. It opens to the right when it
 * fits there or when the right has at least as much room as the left. The panels
 * overlap by one pixel; `placeMenu` clamps the result afterwards.
 */
export function submenuPlacement(
  parent: Pick<PanelBox, 'left' | 'right'>,
  submenuWidth: number,
  openerTop: number,
  viewWidth: number,
  limitWidth: boolean,
): SubmenuPlacement {
  const spaceRight = viewWidth - parent.right - MENU_MARGIN;
  const spaceLeft = parent.left - MENU_MARGIN;
  const right = submenuWidth <= spaceRight || spaceRight >= spaceLeft;
  const space = right ? spaceRight : spaceLeft;
  const maxWidth = limitWidth && submenuWidth > space + 1 ? space + 1 : undefined;
  const width = maxWidth ?? submenuWidth;
  const placement: SubmenuPlacement = {
    x: right ? parent.right - 1 : parent.left - width + 1,
    y: openerTop - 4,
  };
  if (maxWidth !== undefined) placement.maxWidth = maxWidth;
  return placement;
}

export interface PointAnchor {
  x: number;
  y: number;
  trigger: Element;
}

export interface ElementAnchor {
  trigger: Element;
  /** First focus on the last item (opened with ArrowUp). */
  focusLast?: boolean;
}

/** Where a context menu opens. A new object is a new opening. */
export type MenuAnchor = PointAnchor | ElementAnchor;

export function isPointAnchor(anchor: MenuAnchor): anchor is PointAnchor {
  return 'x' in anchor;
}

type AnchorEvent = Pick<MouseEvent, 'button' | 'clientX' | 'clientY' | 'preventDefault' | 'stopPropagation'> & {
  currentTarget: EventTarget | null;
};

/**
 * The anchor for a context menu event. A menu raised from the keyboard reports
 * the point (0, 0); it opens at the trigger's bottom-left corner instead.
 */
export function menuAnchorFromEvent(event: AnchorEvent | ReactMouseEvent): MenuAnchor {
  event.preventDefault();
  event.stopPropagation();
  const target = event.currentTarget;
  const trigger = target instanceof Element ? target : document.body;
  if (event.button === 2 || event.clientX !== 0 || event.clientY !== 0) {
    return { x: event.clientX, y: event.clientY, trigger };
  }
  const box = trigger.getBoundingClientRect();
  return { x: box.left, y: box.bottom, trigger };
}

/** Focuses an element without scrolling; SVG and HTML elements both can take focus. */
export function focusQuietly(element: Element | null | undefined): void {
  (element as HTMLElement | null | undefined)?.focus?.({ preventScroll: true });
}
