import { useMemo, type FormEvent } from 'react';
import { formatStorageBytes, parseUserImport, type ImportRow, type ImportServerError } from '../../cloud';
import { translate, translateMessage, useLanguage } from '../../i18n';

export interface BatchImportFormProps {
  /** The pasted text, kept by the page. */
  text: string;
  /** Rows handled so far while the import runs, else null. */
  progress: number | null;
  /** The refusals of the last import, with the line numbers of the text before it. */
  serverErrors: readonly ImportServerError[];
  busy: boolean;
  onTextChange(text: string): void;
  onImport(rows: ImportRow[]): void;
}

const EXAMPLE = 'alice\tinitial-pass-1\t10\t256';
const PREVIEW_ROWS = 4;

/** Pasting tab-separated user lines; the import runs only for a text without errors. */
export function BatchImportForm({ text, progress, serverErrors, busy, onTextChange, onImport }: BatchImportFormProps) {
  useLanguage();
  const { rows, errors } = useMemo(() => parseUserImport(text), [text]);
  const running = progress !== null;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!busy && rows.length > 0 && errors.length === 0) onImport(rows);
  };
  return (
    <form className="cloud-form admin-batch-form" onSubmit={submit}>
      <label>
        <span>{translate('粘贴用户数据（TSV）')}</span>
        <textarea
          data-autofocus
          rows={7}
          spellCheck={false}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          value={text}
          disabled={busy}
          onChange={(event) => onTextChange(event.target.value)}
        />
      </label>
      <p className="admin-hint">{translate('每行一个用户，按顺序用 Tab 分隔用户名、密码、项目上限、容量上限（MiB）。上限留空表示不限。')}</p>
      <pre className="admin-batch-example">
        <code>{EXAMPLE}</code>
      </pre>
      {rows.length > 0 && !running && !busy && (
        <div className="admin-batch-preview" role="status">
          <p>{translate('识别到 {0} 个用户', rows.length)}</p>
          <ul>
            {rows.slice(0, PREVIEW_ROWS).map((row) => (
              <li key={row.line}>
                <b>{row.user.username}</b>
                <span>{row.user.maxProjects === null ? translate('不限') : row.user.maxProjects}</span>
                <span>{formatStorageBytes(row.user.maxStorageBytes)}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
      {running && (
        <p className="admin-status" role="status">
          {translate('已处理 {0}/{1} 行', progress, rows.length)}
        </p>
      )}
      {(errors.length > 0 || serverErrors.length > 0) && (
        <ul className="admin-batch-errors cloud-error" aria-label={translate('导入错误')}>
          {errors.map((error) => (
            <li key={`line-${error.line}`}>
              {translate('第 {0} 行', error.line)} · {translateMessage(error.message)}
            </li>
          ))}
          {serverErrors.map((error) => (
            <li key={`server-${error.line}`}>
              {translate('原第 {0} 行（{1}）', error.line, error.username)} · {translateMessage(error.message)}
            </li>
          ))}
        </ul>
      )}
      <div className="dialog-actions">
        <button type="submit" className="outline-button save-button" disabled={busy || rows.length === 0 || errors.length > 0}>
          {translate('导入用户')}
        </button>
      </div>
    </form>
  );
}
