// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { MAIN_LOCATION } from '../../editing/locations';
import { cleanup, click, doubleClick, key, pointer, query, render } from '../../ui/render.testing';
import type { CanvasTab } from '../../editing/canvasTabs';
import { CanvasTabBar, type CanvasTabBarProps } from './CanvasTabBar';
import { act } from 'react';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

const main: CanvasTab = { location: MAIN_LOCATION, title: 'Main canvas' };
const second: CanvasTab = { location: { canvasId: 'c2', path: [] }, title: 'Second' };
const nested: CanvasTab = { location: { path: ['packed'] }, title: 'Inside' };

function props(overrides: Partial<CanvasTabBarProps> = {}): CanvasTabBarProps {
  return {
    tabs: [main, second],
    closedTabs: [nested],
    activeKey: '',
    fullscreen: false,
    contextMenuOpen: false,
    onSelect: vi.fn(),
    onClose: vi.fn(),
    onReopen: vi.fn(),
    onCreate: vi.fn(),
    onRename: vi.fn(),
    onContextMenu: vi.fn(),
    ...overrides,
  };
}

const tabButtons = () => [...document.querySelectorAll<HTMLButtonElement>('.graph-tab')];
const strip = () => query('.graph-tab-strip');

function clickWithDetail(target: Element, detail: number) {
  act(() => {
    target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, detail }));
  });
}

describe('CanvasTabBar', () => {
  it('draws the tabs with the active one marked, and selects, closes and opens menus per tab', () => {
    const p = props();
    render(<CanvasTabBar {...p} />);
    const items = [...document.querySelectorAll('.graph-tab-item')];
    expect(items.map((item) => item.className)).toEqual(['graph-tab-item tab-active', 'graph-tab-item']);
    expect(tabButtons().map((tab) => [tab.title, tab.getAttribute('aria-selected')])).toEqual([
      ['Main canvas', 'true'],
      ['Second', 'false'],
    ]);
    click(tabButtons()[1]);
    expect(p.onSelect).toHaveBeenCalledWith(second.location);
    click(query('[aria-label="Close tab: Second"]'));
    expect(p.onClose).toHaveBeenCalledWith(second.location);
    act(() => {
      tabButtons()[1].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    });
    expect(p.onContextMenu).toHaveBeenCalledWith(second.location, expect.anything());
  });

  it('holds only tabs in the tab list: close buttons are out of the tab order and the tree, and Delete on a tab closes it', () => {
    const p = props();
    render(<CanvasTabBar {...p} />);
    const list = query('[role="tablist"]');
    const exposed = [...list.querySelectorAll('button')].filter((button) => !button.closest('[aria-hidden="true"]'));
    expect(exposed.map((button) => button.getAttribute('role'))).toEqual(['tab', 'tab']);
    for (const close of list.querySelectorAll<HTMLButtonElement>('.graph-tab-close')) expect(close.tabIndex).toBe(-1);

    const outside = vi.fn();
    window.addEventListener('keydown', outside);
    try {
      for (const modifier of [{ shiftKey: true }, { ctrlKey: true }, { altKey: true }, { metaKey: true }]) {
        expect(key(tabButtons()[1], 'Delete', modifier).defaultPrevented).toBe(false);
      }
      expect(p.onClose).not.toHaveBeenCalled();
      outside.mockClear();
      expect(key(tabButtons()[1], 'Delete').defaultPrevented).toBe(true);
      expect(p.onClose).toHaveBeenCalledWith(second.location);
      // The editor's own Delete (remove the selection) never sees it.
      expect(outside).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener('keydown', outside);
    }
  });

  it('renames on double-click, committing a changed title and ending on close', () => {
    const p = props();
    render(<CanvasTabBar {...p} />);
    doubleClick(tabButtons()[1]);
    const editor = query<HTMLInputElement>('.canvas-name-input');
    expect(editor.getAttribute('aria-label')).toBe('Rename canvas');
    expect(document.activeElement).toBe(editor);
    editor.value = 'Renamed';
    key(editor, 'Enter');
    expect(p.onRename).toHaveBeenCalledWith(second.location, 'Renamed');
    expect(document.querySelector('.canvas-name-input')).toBeNull();
  });

  it('creates a canvas from the empty tab list and from the new-canvas button, once per double click', () => {
    const p = props();
    render(<CanvasTabBar {...p} />);
    doubleClick(query('.graph-tabs'));
    expect(p.onCreate).toHaveBeenCalledTimes(1);
    // A double click on a tab renames instead.
    doubleClick(tabButtons()[0]);
    expect(p.onCreate).toHaveBeenCalledTimes(1);
    const button = query('.new-canvas');
    clickWithDetail(button, 1);
    clickWithDetail(button, 2);
    expect(p.onCreate).toHaveBeenCalledTimes(2);
  });

  it('reopens a closed canvas from the popup and shows the active title on the button', () => {
    const p = props({ activeKey: 'c2' });
    render(<CanvasTabBar {...p} />);
    const reopen = query<HTMLButtonElement>('.reopen-canvas-button');
    expect(reopen.textContent).toBe('Second');
    click(reopen);
    const menu = query('.reopen-canvas-menu');
    expect(menu.textContent).toBe('Inside');
    click(query('[role="menuitem"]', menu));
    expect(p.onReopen).toHaveBeenCalledWith(nested.location);
    expect(document.querySelector('.reopen-canvas-menu')).toBeNull();
  });

  it('keeps the reopen button focusable but inert without closed tabs', () => {
    render(<CanvasTabBar {...props({ closedTabs: [] })} />);
    const reopen = query<HTMLButtonElement>('.reopen-canvas-button');
    expect(reopen.disabled).toBe(false);
    expect(reopen.getAttribute('aria-disabled')).toBe('true');
    click(reopen);
    expect(document.querySelector('.reopen-canvas-menu')).toBeNull();
  });

  it('routes double-click and context menu of the reopen button to the active tab', () => {
    const p = props({ activeKey: 'c2' });
    render(<CanvasTabBar {...p} />);
    const reopen = query('.reopen-canvas-button');
    act(() => {
      reopen.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    });
    expect(p.onContextMenu).toHaveBeenCalledWith(second.location, expect.anything());
    doubleClick(reopen);
    expect(query<HTMLInputElement>('.canvas-name-input').defaultValue).toBe('Second');
  });

  describe('in full screen', () => {
    it('hides the strip until revealed, hovered by a mouse or a menu is open', () => {
      const view = render(<CanvasTabBar {...props({ fullscreen: true })} />);
      expect(strip().hidden).toBe(true);
      const area = query('.graph-tab-area');
      pointer(area, 'pointerover', { pointerType: 'touch' });
      expect(strip().hidden).toBe(true);
      click(query('.graph-tab-reveal'));
      expect(strip().hidden).toBe(false);
      // A press outside hides it again.
      pointer(document.body, 'pointerdown');
      expect(strip().hidden).toBe(true);
      view.rerender(<CanvasTabBar {...props({ fullscreen: true, contextMenuOpen: true })} />);
      expect(strip().hidden).toBe(false);
    });

    it('shows the strip while a mouse hovers the tab area with no button pressed', () => {
      render(<CanvasTabBar {...props({ fullscreen: true })} />);
      const area = query('.graph-tab-area');
      pointer(area, 'pointerover', { pointerType: 'mouse', buttons: 1 });
      expect(strip().hidden).toBe(true);
      pointer(area, 'pointerover', { pointerType: 'mouse', buttons: 0 });
      expect(strip().hidden).toBe(false);
      pointer(area, 'pointerout', { pointerType: 'mouse' });
      expect(strip().hidden).toBe(true);
    });

    it('forgets the reveal when full screen ends', () => {
      const view = render(<CanvasTabBar {...props({ fullscreen: true })} />);
      click(query('.graph-tab-reveal'));
      view.rerender(<CanvasTabBar {...props({ fullscreen: false })} />);
      expect(document.querySelector('.graph-tab-reveal')).toBeNull();
      view.rerender(<CanvasTabBar {...props({ fullscreen: true })} />);
      expect(strip().hidden).toBe(true);
    });
  });
});
