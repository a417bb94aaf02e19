import { useEffect, useState } from 'react';
import { translate, useLanguage } from '../../i18n';
import { TABLE_LIMIT, trackCountSchema, type TableModel } from '../../model/table';

export type TableChange = Partial<Pick<TableModel, 'showTitle' | 'rows' | 'columns'>>;

export interface TableSettingsProps {
  table: TableModel;
  onChange(change: TableChange): void;
}

export function TableSettings({ table, onChange }: TableSettingsProps) {
  useLanguage();
  return (
    <div className="table-settings" role="group" aria-label={translate('表格设置')}>
      <label className="check-field">
        <input type="checkbox" checked={table.showTitle} onChange={(event) => onChange({ showTitle: event.target.checked })} />
        <span>{translate('显示标题')}</span>
      </label>
      <TableCountInput label={translate('行数')} value={table.rows} onChange={(rows) => onChange({ rows })} />
      <TableCountInput label={translate('列数')} value={table.columns} onChange={(columns) => onChange({ columns })} />
    </div>
  );
}

export interface TableCountInputProps {
  label: string;
  value: number;
  onChange(value: number): void;
}

/** The number as typed, when it is a valid track count. */
function parsedCount(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const parsed = trackCountSchema.safeParse(Number(text));
  return parsed.success ? parsed.data : undefined;
}

/** A row or column count; only valid numbers are committed, anything else is dropped on leaving. */
export function TableCountInput({ label, value, onChange }: TableCountInputProps) {
  const [text, setText] = useState(String(value));

  // Follow changes from outside (undo, the canvas) unless the text already says so.
  useEffect(() => {
    setText((current) => (parsedCount(current) === value ? current : String(value)));
  }, [value]);

  return (
    <label className="field count-field">
      <span className="field-label">{label}</span>
      <input
        type="number"
        min={1}
        max={TABLE_LIMIT}
        value={text}
        onChange={(event) => {
          const next = event.target.value;
          setText(next);
          const count = parsedCount(next);
          if (count !== undefined && count !== value) onChange(count);
        }}
        onBlur={() => setText(String(value))}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
            event.preventDefault();
            event.currentTarget.blur();
          }
        }}
      />
    </label>
  );
}
