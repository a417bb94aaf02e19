import { z } from 'zod';

/** Largest row and column count, and longest stored list. */
export const TABLE_LIMIT = 10_000;
export const MIN_TRACK_SIZE = { row: 22, column: 72 } as const;
export const DEFAULT_TRACK_SIZE = { row: 32, column: 104 } as const;
/** Padding around the grid inside the node. */
export const TABLE_PADDING = 10;
/** Height of the title heading above the grid when it is shown. */
const TABLE_TITLE_HEIGHT = 46;
export const MIN_TABLE_SIZE = { width: 160, height: 150 } as const;
export const DEFAULT_TABLE_SIZE = { width: 344, height: 212 } as const;

export type TableAxis = 'row' | 'column';

// Strict on purpose: an unknown key in a table makes the node invalid rather
// than being dropped silently.
export const tableModelSchema = z.strictObject({
  showTitle: z.boolean(),
  rows: z.number().int().min(1).max(TABLE_LIMIT),
  columns: z.number().int().min(1).max(TABLE_LIMIT),
  rowHeights: z.array(z.number().min(MIN_TRACK_SIZE.row)).max(TABLE_LIMIT),
  columnWidths: z.array(z.number().min(MIN_TRACK_SIZE.column)).max(TABLE_LIMIT),
  cells: z.array(z.array(z.string()).max(TABLE_LIMIT)).max(TABLE_LIMIT),
});
export const tableSchema = tableModelSchema;

export type TableModel = z.infer<typeof tableModelSchema>;

/** A row or column count as entered by the user or an automation request. */
export const trackCountSchema = z.number().int().min(1).max(TABLE_LIMIT);

export const tableSizeSchema = z.object({
  width: z.number().min(MIN_TABLE_SIZE.width),
  height: z.number().min(MIN_TABLE_SIZE.height),
});

export function createTable(overrides: Partial<TableModel> = {}): TableModel {
  return { showTitle: true, rows: 3, columns: 3, rowHeights: [], columnWidths: [], cells: [], ...overrides };
}

function trackCount(table: TableModel, axis: TableAxis): number {
  return axis === 'row' ? table.rows : table.columns;
}

function storedSizes(table: TableModel, axis: TableAxis): readonly (number | null | undefined)[] {
  return axis === 'row' ? table.rowHeights : table.columnWidths;
}

/** The sizes of all shown tracks of one axis, defaults filled in. */
export function trackSizes(table: TableModel, axis: TableAxis): number[] {
  const stored = storedSizes(table, axis);
  const fallback = DEFAULT_TRACK_SIZE[axis];
  const count = trackCount(table, axis);
  const sizes = new Array<number>(count);
  for (let index = 0; index < count; index += 1) sizes[index] = stored[index] ?? fallback;
  return sizes;
}

function isIndexIn(index: number, count: number): boolean {
  return Number.isInteger(index) && index >= 0 && index < count;
}

export function resizeTableTrack(table: TableModel, axis: TableAxis, index: number, size: number): TableModel {
  if (!isIndexIn(index, trackCount(table, axis)) || !Number.isFinite(size)) return table;
  const next = Math.max(MIN_TRACK_SIZE[axis], Math.round(size));
  const stored = storedSizes(table, axis);
  const fallback = DEFAULT_TRACK_SIZE[axis];
  if ((stored[index] ?? fallback) === next) return table;
  const length = Math.max(stored.length, index + 1);
  const sizes = new Array<number>(length);
  for (let position = 0; position < length; position += 1) {
    sizes[position] = position === index ? next : (stored[position] ?? fallback);
  }
  return axis === 'row' ? { ...table, rowHeights: sizes } : { ...table, columnWidths: sizes };
}

export function setTableCell(table: TableModel, row: number, column: number, text: string): TableModel {
  if (!isIndexIn(row, table.rows) || !isIndexIn(column, table.columns)) return table;
  const storedRow: readonly (string | undefined)[] = table.cells[row] ?? [];
  if ((storedRow[column] ?? '') === text) return table;
  const rowLength = Math.max(storedRow.length, column + 1);
  const nextRow = new Array<string>(rowLength);
  for (let position = 0; position < rowLength; position += 1) {
    nextRow[position] = position === column ? text : (storedRow[position] ?? '');
  }
  const cellCount = Math.max(table.cells.length, row + 1);
  const cells = new Array<string[]>(cellCount);
  for (let position = 0; position < cellCount; position += 1) {
    cells[position] = position === row ? nextRow : (table.cells[position] ?? []);
  }
  return { ...table, cells };
}

function sum(values: readonly number[]): number {
  let total = 0;
  for (const value of values) total += value;
  return total;
}

/** The size a table node takes when it stores none: its grid plus padding and heading. */
export function naturalTableSize(table: TableModel): { width: number; height: number } {
  const gridWidth = sum(trackSizes(table, 'column')) + 2 * TABLE_PADDING;
  const gridHeight =
    sum(trackSizes(table, 'row')) + 2 * TABLE_PADDING + (table.showTitle ? TABLE_TITLE_HEIGHT : 0);
  return {
    width: Math.max(MIN_TABLE_SIZE.width, gridWidth),
    height: Math.max(MIN_TABLE_SIZE.height, gridHeight),
  };
}
