import { describe, expect, it } from 'vitest';
import {
  createTable,
  naturalTableSize,
  resizeTableTrack,
  setTableCell,
  tableModelSchema,
  tableSizeSchema,
  trackSizes,
} from './table';

describe('tableModelSchema', () => {
  it('accepts the default table', () => {
    expect(tableModelSchema.parse(createTable())).toEqual(createTable());
  });

  it.each([
    ['a fractional row count', { rows: 2.5 }],
    ['zero rows', { rows: 0 }],
    ['too many rows', { rows: 10_001 }],
    ['too many columns', { columns: 10_001 }],
    ['a row height below its minimum', { rowHeights: [21] }],
    ['a column width below its minimum', { columnWidths: [71] }],
    ['an infinite width', { columnWidths: [Infinity] }],
    ['a cell that is not text', { cells: [[1]] }],
    ['too many stored heights', { rowHeights: new Array(10_001).fill(32) }],
    ['an unknown key', { style: 'bold' }],
  ])('refuses %s', (_name, override) => {
    expect(tableModelSchema.safeParse({ ...createTable(), ...override }).success).toBe(false);
  });

  it('refuses a missing field', () => {
    const { cells: _cells, ...rest } = createTable();
    expect(tableModelSchema.safeParse(rest).success).toBe(false);
  });

  it('drops unknown keys of a table size but keeps the limits', () => {
    expect(tableSizeSchema.parse({ width: 160, height: 150, depth: 1 })).toEqual({ width: 160, height: 150 });
    expect(tableSizeSchema.safeParse({ width: 159, height: 150 }).success).toBe(false);
  });
});

describe('trackSizes', () => {
  it('fills defaults for missing entries and ignores entries beyond the count', () => {
    const table = createTable({ rows: 3, rowHeights: [40], columns: 2, columnWidths: [80, 90, 100] });
    expect(trackSizes(table, 'row')).toEqual([40, 32, 32]);
    expect(trackSizes(table, 'column')).toEqual([80, 90]);
  });
});

describe('resizeTableTrack', () => {
  it('fills gaps with explicit defaults and clamps to the minimum', () => {
    const table = createTable();
    const resized = resizeTableTrack(table, 'column', 2, 10);
    expect(resized.columnWidths).toEqual([104, 104, 72]);
    expect(resized.rowHeights).toBe(table.rowHeights);
  });

  it('rounds and keeps entries past the requested index', () => {
    const table = createTable({ rowHeights: [40, 50, 60, 70] });
    expect(resizeTableTrack(table, 'row', 0, 44.6).rowHeights).toEqual([45, 50, 60, 70]);
  });

  it.each([
    ['a size that rounds to the current one', 'column', 1, 104.4],
    ['an index equal to the count', 'column', 3, 200],
    ['a negative index', 'row', -1, 200],
    ['a fractional index', 'row', 0.5, 200],
    ['a size that is not a number', 'row', 0, Number.NaN],
  ] as const)('returns the same table for %s', (_name, axis, index, size) => {
    const table = createTable();
    expect(resizeTableTrack(table, axis, index, size)).toBe(table);
  });
});

describe('setTableCell', () => {
  it('pads the new row and the rows before it', () => {
    expect(setTableCell(createTable(), 1, 2, 'x').cells).toEqual([[], ['', '', 'x']]);
  });

  it('keeps other texts of the row', () => {
    const table = createTable({ cells: [['a', 'b', 'c', 'beyond']] });
    expect(setTableCell(table, 0, 1, 'B').cells).toEqual([['a', 'B', 'c', 'beyond']]);
  });

  it.each([
    ['the empty text on a missing cell', 2, 1, ''],
    ['the text the cell already has', 0, 0, 'a'],
    ['a row outside the table', 3, 0, 'x'],
    ['a column outside the table', 0, 3, 'x'],
  ])('returns the same table for %s', (_name, row, column, text) => {
    const table = createTable({ cells: [['a']] });
    expect(setTableCell(table, row, column, text)).toBe(table);
  });
});

describe('naturalTableSize', () => {
  it('measures the grid with padding and the title heading', () => {
    expect(naturalTableSize(createTable())).toEqual({ width: 332, height: 162 });
    expect(naturalTableSize(createTable({ showTitle: false }))).toEqual({ width: 332, height: 150 });
    expect(naturalTableSize(createTable({ rows: 1, columns: 1 }))).toEqual({ width: 160, height: 150 });
  });
});
