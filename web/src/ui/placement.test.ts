// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { clampMenuPosition, menuAnchorFromEvent, submenuPlacement } from './placement';
import { moveMenuIndex } from './menuFocus';
import { inlineEditKeyAction } from './inlineEditKeys';

describe('clampMenuPosition', () => {
  it.each([
    ['fits where asked', 100, 50, 200, 100, { left: 100, top: 50 }],
    ['pushed back from the right and bottom edges', 900, 700, 200, 100, { left: 796, top: 696 }],
    ['kept off the left and top edges', -20, 1, 200, 100, { left: 4, top: 4 }],
    ['wider and taller than the window', 300, 300, 1200, 900, { left: 4, top: 4 }],
  ])('%s', (_name, x, y, width, height, expected) => {
    expect(clampMenuPosition(x, y, width, height, 1000, 800)).toEqual(expected);
  });
});

describe('submenuPlacement', () => {
  const parent = { left: 100, right: 300 };

  it('opens to the right when it fits, overlapping the parent by one pixel', () => {
    expect(submenuPlacement(parent, 200, 140, 1000, false)).toEqual({ x: 299, y: 136 });
  });

  it('opens to the left when it only fits there', () => {
    const nearRight = { left: 700, right: 900 };
    expect(submenuPlacement(nearRight, 250, 10, 1000, false)).toEqual({ x: 451, y: 6 });
  });

  it('stays right when neither side fits but the right has at least as much room', () => {
    // right: 1000 - 500 - 4 = 496, left: 300 - 4 = 296
    expect(submenuPlacement({ left: 300, right: 500 }, 600, 0, 1000, false)).toEqual({ x: 499, y: -4 });
  });

  it('limits the width of an element-anchored submenu to the room on its side', () => {
    expect(submenuPlacement({ left: 300, right: 500 }, 600, 0, 1000, true)).toEqual({ x: 499, y: -4, maxWidth: 497 });
    expect(submenuPlacement({ left: 500, right: 700 }, 600, 0, 1000, true)).toEqual({ x: 4, y: -4, maxWidth: 497 });
  });
});

describe('menuAnchorFromEvent', () => {
  function fakeEvent(init: { button: number; clientX: number; clientY: number; currentTarget: EventTarget | null }) {
    return { ...init, preventDefault: vi.fn(), stopPropagation: vi.fn() };
  }

  it('opens at the pointer and swallows the event', () => {
    const trigger = document.createElement('div');
    const event = fakeEvent({ button: 2, clientX: 0, clientY: 0, currentTarget: trigger });
    expect(menuAnchorFromEvent(event)).toEqual({ x: 0, y: 0, trigger });
    expect(event.preventDefault).toHaveBeenCalled();
    expect(event.stopPropagation).toHaveBeenCalled();
  });

  it('opens a keyboard-raised menu at the bottom-left corner of its trigger', () => {
    const trigger = document.createElement('button');
    trigger.getBoundingClientRect = () => ({ left: 40, top: 10, right: 90, bottom: 34, width: 50, height: 24, x: 40, y: 10, toJSON() {} });
    const anchor = menuAnchorFromEvent(fakeEvent({ button: 0, clientX: 0, clientY: 0, currentTarget: trigger }));
    expect(anchor).toEqual({ x: 40, y: 34, trigger });
  });

  it('falls back to the body when the event has no element', () => {
    const anchor = menuAnchorFromEvent(fakeEvent({ button: 0, clientX: 5, clientY: 6, currentTarget: window }));
    expect(anchor).toEqual({ x: 5, y: 6, trigger: document.body });
  });
});

describe('moveMenuIndex', () => {
  it.each([
    ['ArrowDown', -1, 0],
    ['ArrowDown', 1, 2],
    ['ArrowDown', 3, 0],
    ['ArrowUp', -1, 3],
    ['ArrowUp', 0, 3],
    ['Home', 2, 0],
    ['End', 0, 3],
  ] as const)('%s from %i among four goes to %i', (key, current, expected) => {
    expect(moveMenuIndex(current, 4, key)).toBe(expected);
  });

  it('has nowhere to go in an empty menu', () => {
    expect(moveMenuIndex(-1, 0, 'ArrowDown')).toBe(-1);
  });
});

describe('inlineEditKeyAction', () => {
  const plain = { ctrlKey: false, metaKey: false };
  it.each([
    ['Enter in a one-line editor', { key: 'Enter', ...plain }, false, 'commit'],
    ['Enter in a multi-line editor', { key: 'Enter', ...plain }, true, undefined],
    ['Ctrl+Enter in a multi-line editor', { key: 'Enter', ctrlKey: true, metaKey: false }, true, 'commit'],
    ['Cmd+Enter in a multi-line editor', { key: 'Enter', ctrlKey: false, metaKey: true }, true, 'commit'],
    ['Escape', { key: 'Escape', ...plain }, true, 'cancel'],
    ['Enter while composing', { key: 'Enter', ...plain, isComposing: true }, false, undefined],
    ['Escape with key code 229', { key: 'Escape', ...plain, keyCode: 229 }, false, undefined],
    ['a letter', { key: 'a', ...plain }, false, undefined],
  ])('%s', (_name, event, multiline, expected) => {
    expect(inlineEditKeyAction(event, multiline)).toBe(expected);
  });
});
