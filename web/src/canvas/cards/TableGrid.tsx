import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
} from 'react';
import { useStoreApi } from '@xyflow/react';
import { translate, useLanguage } from '../../i18n';
import { resizeTableTrack, setTableCell, trackSizes, type TableAxis, type TableModel } from '../../model/table';
import { InlineEditor } from '../../ui/InlineEditor';
import { trackEdges, visibleTracks } from './tableWindow';
import './cards.css';
import './table.css';

export interface TableGridProps {
  table: TableModel;
  label: string;
  selected: boolean;
  onChange: (change: (table: TableModel) => TableModel) => void;
}

interface Cell {
  row: number;
  column: number;
}

interface TrackResize {
  pointerId: number;
  axis: TableAxis;
  index: number;
  startSize: number;
  startPointer: number;
  zoom: number;
}

interface Scroll {
  left: number;
  top: number;
  width: number;
  height: number;
}

// Half the width of a divider's grab area, centred on the track's far edge.
const DIVIDER_HALF = 3;

function cellText(table: TableModel, { row, column }: Cell): string {
  return table.cells[row]?.[column] ?? '';
}

function cellName(row: number, column: number): string {
  return translate('第 {0} 行第 {1} 列', row + 1, column + 1);
}

function TableGridView({ table, label, selected, onChange }: TableGridProps) {
  useLanguage();
  const store = useStoreApi();
  const box = useRef<HTMLDivElement>(null);
  const [scroll, setScroll] = useState<Scroll>({ left: 0, top: 0, width: 0, height: 0 });
  const [editing, setEditing] = useState<Cell>();
  const resize = useRef<TrackResize | undefined>(undefined);
  const [resizing, setResizing] = useState<{ axis: TableAxis; index: number }>();

  // Edges are summed once per change of the track sizes.
  const columnSizes = useMemo(() => trackSizes(table, 'column'), [table.columns, table.columnWidths]);
  const rowSizes = useMemo(() => trackSizes(table, 'row'), [table.rows, table.rowHeights]);
  const columnEdges = useMemo(() => trackEdges(columnSizes), [columnSizes]);
  const rowEdges = useMemo(() => trackEdges(rowSizes), [rowSizes]);
  const totalWidth = columnEdges[columnEdges.length - 1];
  const totalHeight = rowEdges[rowEdges.length - 1];

  const record = useCallback(() => {
    const element = box.current;
    if (!element) return;
    const next = { left: element.scrollLeft, top: element.scrollTop, width: element.clientWidth, height: element.clientHeight };
    setScroll((previous) =>
      previous.left === next.left && previous.top === next.top && previous.width === next.width && previous.height === next.height
        ? previous
        : next,
    );
  }, []);

  useLayoutEffect(record, [record, totalWidth, totalHeight]);

  useEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(record);
    observer.observe(element);
    return () => observer.disconnect();
  }, [record]);

  const rows = visibleTracks(rowEdges, scroll.top, scroll.height, [
    editing?.row,
    resizing?.axis === 'row' ? resizing.index : undefined,
  ]);
  const columns = visibleTracks(columnEdges, scroll.left, scroll.width, [
    editing?.column,
    resizing?.axis === 'column' ? resizing.index : undefined,
  ]);

  const startResize = (event: PointerEvent<HTMLDivElement>, axis: TableAxis, index: number) => {
    if (event.button !== 0 || resize.current) return;
    event.preventDefault();
    event.stopPropagation();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    resize.current = {
      pointerId: event.pointerId,
      axis,
      index,
      startSize: (axis === 'row' ? rowSizes : columnSizes)[index],
      startPointer: axis === 'row' ? event.clientY : event.clientX,
      zoom: store.getState().transform[2] || 1,
    };
    setResizing({ axis, index });
  };

  const moveResize = (event: PointerEvent<HTMLDivElement>) => {
    const current = resize.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const moved = (current.axis === 'row' ? event.clientY : event.clientX) - current.startPointer;
    const size = current.startSize + moved / current.zoom;
    onChange((model) => resizeTableTrack(model, current.axis, current.index, size));
  };

  const endResize = (event: PointerEvent<HTMLDivElement>) => {
    if (resize.current?.pointerId !== event.pointerId) return;
    resize.current = undefined;
    setResizing(undefined);
  };

  const resizeByKey = (event: KeyboardEvent<HTMLDivElement>, axis: TableAxis, index: number) => {
    const keys = axis === 'column' ? ['ArrowLeft', 'ArrowRight'] : ['ArrowUp', 'ArrowDown'];
    const direction = keys.indexOf(event.key);
    if (direction < 0) return;
    event.preventDefault();
    event.stopPropagation();
    const step = (event.shiftKey ? 8 : 1) * (direction === 0 ? -1 : 1);
    const size = (axis === 'row' ? rowSizes : columnSizes)[index] + step;
    onChange((model) => resizeTableTrack(model, axis, index, size));
  };

  const divider = (axis: TableAxis, index: number) => {
    const column = axis === 'column';
    const size = (column ? columnSizes : rowSizes)[index];
    const edge = (column ? columnEdges : rowEdges)[index + 1];
    const name = translate(column ? '调整第 {0} 列的列宽' : '调整第 {0} 行的行高', index + 1);
    return (
      <div
        key={`${axis}-${index}`}
        role="separator"
        aria-orientation={column ? 'vertical' : 'horizontal'}
        aria-label={name}
        aria-valuetext={`${translate(column ? '列宽' : '行高')} ${Math.round(size)}`}
        title={name}
        tabIndex={selected ? 0 : -1}
        className={`table-track table-track-${axis}`}
        style={column ? { left: edge - DIVIDER_HALF, height: totalHeight } : { top: edge - DIVIDER_HALF, width: totalWidth }}
        onPointerDown={(event) => startResize(event, axis, index)}
        onPointerMove={moveResize}
        onPointerUp={endResize}
        onPointerCancel={endResize}
        onLostPointerCapture={endResize}
        onKeyDown={(event) => resizeByKey(event, axis, index)}
      />
    );
  };

  const renderCell = (row: number, column: number) => {
    const text = cellText(table, { row, column });
    const name = cellName(row, column);
    const isEditing = editing?.row === row && editing.column === column;
    return (
      <div
        key={column}
        role="cell"
        aria-colindex={column + 1}
        aria-label={name}
        title={text === '' ? undefined : text}
        tabIndex={selected ? 0 : -1}
        className="table-cell"
        style={{ left: columnEdges[column], width: columnSizes[column] }}
        onDoubleClick={(event) => {
          event.stopPropagation();
          setEditing({ row, column });
        }}
        onKeyDown={(event) => {
          if (event.key !== 'Enter' || isEditing || event.target !== event.currentTarget) return;
          event.preventDefault();
          event.stopPropagation();
          setEditing({ row, column });
        }}
      >
        {isEditing ? (
          <InlineEditor
            value={text}
            label={translate('编辑{0}', name)}
            className="inline-table-cell"
            multiline={/[\r\n]/.test(text)}
            onCommit={(next) => onChange((model) => setTableCell(model, row, column, next))}
            onClose={() => setEditing(undefined)}
          />
        ) : (
          text
        )}
      </div>
    );
  };

  return (
    <div ref={box} className="table-grid nodrag nopan nowheel" tabIndex={0} onScroll={record}>
      <div
        role="table"
        aria-label={label}
        aria-rowcount={table.rows}
        aria-colcount={table.columns}
        className="table-content"
        style={{ width: totalWidth, height: totalHeight }}
      >
        {rows.map((row) => (
          <div
            key={row}
            role="row"
            aria-rowindex={row + 1}
            className={(row + 1) % 2 === 1 ? 'table-row striped' : 'table-row'}
            style={{ top: rowEdges[row], height: rowSizes[row], width: totalWidth }}
          >
            {columns.map((column) => renderCell(row, column))}
          </div>
        ))}
        {columns.map((column) => divider('column', column))}
        {rows.map((row) => divider('row', row))}
      </div>
    </div>
  );
}

export const TableGrid = memo(TableGridView);
