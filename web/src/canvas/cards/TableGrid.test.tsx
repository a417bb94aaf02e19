// @vitest-environment jsdom
import { useEffect } from 'react';
import { useStoreApi } from '@xyflow/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { setLanguage } from '../../i18n';
import { createTable, type TableModel } from '../../model/table';
import { cleanup, doubleClick, key, pointer, query, render } from '../../ui/render.testing';
import { TableGrid } from './TableGrid';
import { InFlow } from './cards.testing';

beforeEach(() => {
  setLanguage('en');
  Element.prototype.setPointerCapture = vi.fn();
});
afterEach(cleanup);

function Zoom({ zoom }: { zoom: number }) {
  const store = useStoreApi();
  useEffect(() => store.setState({ transform: [0, 0, zoom] }), [store, zoom]);
  return null;
}

function draw(table: TableModel, { selected = true, zoom = 1 } = {}) {
  const onChange = vi.fn();
  render(
    <InFlow>
      <Zoom zoom={zoom} />
      <TableGrid table={table} label="Sheet" selected={selected} onChange={onChange} />
    </InFlow>,
  );
  return onChange;
}

/** Applies the last change the grid reported to a table. */
function applied(onChange: ReturnType<typeof vi.fn>, table: TableModel): TableModel {
  const change = onChange.mock.calls.at(-1)![0] as (model: TableModel) => TableModel;
  return change(table);
}

function scrollTo(top: number, height: number) {
  const box = query('.table-grid');
  Object.defineProperty(box, 'scrollTop', { value: top, configurable: true });
  Object.defineProperty(box, 'clientHeight', { value: height, configurable: true });
  Object.defineProperty(box, 'clientWidth', { value: 200, configurable: true });
  act(() => {
    box.dispatchEvent(new Event('scroll'));
  });
}

const drawnRows = () => [...document.querySelectorAll('[role="row"]')].map((row) => Number(row.getAttribute('aria-rowindex')));

describe('TableGrid', () => {
  const huge = createTable({ rows: 10_000, columns: 10_000 });

  it('draws only the visible part of a huge table plus two tracks on each side', () => {
    draw(huge);
    expect(query('[role="table"]').getAttribute('aria-rowcount')).toBe('10000');
    scrollTo(32 * 100, 64);
    expect(drawnRows()).toEqual([99, 100, 101, 102, 103, 104, 105]);
    // 200 px of 104 px columns: columns 1 and 2 plus the overscan on the right.
    expect(document.querySelectorAll('[role="cell"]')).toHaveLength(7 * 4);
  });

  it('keeps the edited cell drawn when it scrolls out of view', () => {
    draw(huge);
    scrollTo(0, 64);
    doubleClick(query('[aria-label="Row 2, column 1"]'));
    scrollTo(32 * 5000, 64);
    expect(drawnRows()).toEqual([2, 4999, 5000, 5001, 5002, 5003, 5004, 5005]);
    expect(query<HTMLInputElement>('input.inline-table-cell').getAttribute('aria-label')).toBe('Edit Row 2, column 1');
  });

  it('commits a cell edit as a change to the table', () => {
    const table = createTable({ cells: [['a', 'b\nc']] });
    const onChange = draw(table);
    doubleClick(query('[aria-label="Row 1, column 2"]'));
    const editor = query<HTMLTextAreaElement>('textarea.inline-table-cell');
    editor.value = 'x';
    key(editor, 'Enter', { ctrlKey: true });
    expect(applied(onChange, table).cells).toEqual([['a', 'x']]);
  });

  it('stripes odd rows and names the dividers', () => {
    draw(createTable());
    expect([...document.querySelectorAll('[role="row"]')].map((row) => row.className)).toEqual(['table-row striped', 'table-row', 'table-row striped']);
    const divider = query('.table-track-column');
    expect(divider.classList.contains('table-track')).toBe(true);
    expect([divider.getAttribute('aria-label'), divider.title]).toEqual(['Resize column 1', 'Resize column 1']);
    expect(divider.getAttribute('aria-valuetext')).toBe('Column width 104');
    expect(divider.getAttribute('tabindex')).toBe('0');
  });

  it('resizes a column by half the pointer movement at zoom 2', () => {
    const table = createTable();
    const onChange = draw(table, { zoom: 2 });
    const divider = query('.table-track-column');
    pointer(divider, 'pointerdown', { button: 0, pointerId: 1, clientX: 100 });
    pointer(divider, 'pointermove', { pointerId: 1, clientX: 160 });
    expect(applied(onChange, table).columnWidths).toEqual([134]);
    pointer(divider, 'pointerup', { pointerId: 1 });
    pointer(divider, 'pointermove', { pointerId: 1, clientX: 300 });
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['ArrowDown', false, 33],
    ['ArrowUp', true, 24],
  ])('changes a row height with %s (Shift %s)', (keyName, shiftKey, height) => {
    const table = createTable();
    const onChange = draw(table);
    key(query('.table-track-row'), keyName, { shiftKey });
    expect(applied(onChange, table).rowHeights).toEqual([height]);
  });

  it('keeps dividers out of the tab order while the node is not selected', () => {
    draw(createTable(), { selected: false });
    expect(query('.table-track').getAttribute('tabindex')).toBe('-1');
  });
});
