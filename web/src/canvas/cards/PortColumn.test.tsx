// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { port } from '../../model/fixtures.testing';
import { cleanup, doubleClick, key, pointer, query, render } from '../../ui/render.testing';
import { PortColumn } from './PortColumn';
import { InFlow } from './cards.testing';

const ROW_HEIGHT = 28;
const realBox = Element.prototype.getBoundingClientRect;

beforeEach(() => {
  setLanguage('en');
  // jsdom lays nothing out; rows report their drawn height.
  Element.prototype.getBoundingClientRect = function (this: Element) {
    const height = this.classList.contains('port-row') ? ROW_HEIGHT : 0;
    return { x: 0, y: 0, left: 0, top: 0, right: 0, bottom: height, width: 0, height, toJSON() {} } as DOMRect;
  };
  Element.prototype.setPointerCapture = vi.fn();
});

afterEach(() => {
  cleanup();
  Element.prototype.getBoundingClientRect = realBox;
});

const ports = [port('a', 'alpha'), port('b', 'beta'), port('c', 'gamma'), port('d', 'delta')];

function draw(list = ports) {
  const reorder = vi.fn();
  const rename = vi.fn();
  render(
    <InFlow>
      <PortColumn ports={list} direction="outputs" reorder={reorder} rename={rename} />
    </InFlow>,
  );
  return { reorder, rename };
}

const labels = () => [...document.querySelectorAll<HTMLButtonElement>('.port-label')];
const rows = () => [...document.querySelectorAll('.port-row')];

describe('PortColumn', () => {
  it('names each row for reordering', () => {
    draw();
    expect(labels()[0].getAttribute('aria-label')).toBe('Adjust Output ports order: alpha');
    expect(labels()[0].title).toBe('alpha · int · Double-click to rename · Drag to reorder');
  });

  it('reorders by dragging a name, marking source and target while dragging', () => {
    const { reorder } = draw();
    const label = labels()[0];
    pointer(label, 'pointerdown', { button: 0, pointerId: 1, clientY: 100 });
    pointer(label, 'pointermove', { pointerId: 1, clientY: 100 + 2 * ROW_HEIGHT + 3 });
    expect(rows().map((row) => row.className)).toEqual(['port-row reorder-source', 'port-row', 'port-row reorder-after', 'port-row']);
    pointer(label, 'pointerup', { pointerId: 1, clientY: 100 + 2 * ROW_HEIGHT + 3 });
    expect(reorder).toHaveBeenCalledWith('outputs', 'a', 2);
    expect(rows().every((row) => row.className === 'port-row')).toBe(true);
  });

  it.each([
    ['a move under 4 px', [3], 3],
    ['a drag back to its own row', [40, 5], 5],
  ])('changes nothing for %s', (_name, moves, release) => {
    const { reorder } = draw();
    const label = labels()[1];
    pointer(label, 'pointerdown', { button: 0, pointerId: 1, clientY: 0 });
    for (const dy of moves) pointer(label, 'pointermove', { pointerId: 1, clientY: dy });
    pointer(label, 'pointerup', { pointerId: 1, clientY: release });
    expect(reorder).not.toHaveBeenCalled();
  });

  it('ends a cancelled drag without a change', () => {
    const { reorder } = draw();
    const label = labels()[0];
    pointer(label, 'pointerdown', { button: 0, pointerId: 1, clientY: 0 });
    pointer(label, 'pointermove', { pointerId: 1, clientY: 60 });
    pointer(label, 'pointercancel', { pointerId: 1 });
    pointer(label, 'pointerup', { pointerId: 1, clientY: 60 });
    expect(reorder).not.toHaveBeenCalled();
  });

  it('does not drag a single port', () => {
    const { reorder } = draw([port('a')]);
    const label = labels()[0];
    expect(label.title).toBe('a · int · Double-click to rename');
    pointer(label, 'pointerdown', { button: 0, pointerId: 1, clientY: 0 });
    pointer(label, 'pointermove', { pointerId: 1, clientY: 60 });
    pointer(label, 'pointerup', { pointerId: 1, clientY: 60 });
    expect(reorder).not.toHaveBeenCalled();
  });

  it('moves a port with Alt and the arrow keys', () => {
    const { reorder } = draw();
    const event = key(labels()[1], 'ArrowUp', { altKey: true });
    key(labels()[1], 'ArrowDown', { altKey: true });
    key(labels()[1], 'ArrowDown');
    expect(event.defaultPrevented).toBe(true);
    expect(reorder.mock.calls).toEqual([
      ['outputs', 'b', 0],
      ['outputs', 'b', 2],
    ]);
  });

  it('renames in place', () => {
    const { rename } = draw();
    doubleClick(labels()[2]);
    const editor = query<HTMLInputElement>('input.inline-port');
    editor.value = 'renamed';
    key(editor, 'Enter');
    expect(rename).toHaveBeenCalledWith('outputs', 'c', 'renamed');
  });
});
