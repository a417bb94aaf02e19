import { useEffect, useRef, useState, type FormEvent } from 'react';
import { translate, useLanguage } from '../../i18n';
import { DialogShell } from './DialogShell';
import {
  exportFailureText,
  exportSizeText,
  plannedExportSize,
  waitingText,
  type PngExporter,
  type PngSnapshot,
  type RenderProgress,
} from './pngExportForm';

export interface PngExportDialogProps<S extends PngSnapshot = PngSnapshot> {
  snapshot: S;
  /** The image's name before it is made safe for a file. */
  name: string;
  onClose(): void;
  /** The export pipeline (its module can be passed as it is). */
  exporter: PngExporter<S>;
}

export function PngExportDialog<S extends PngSnapshot>({ snapshot, name, onClose, exporter }: PngExportDialogProps<S>) {
  useLanguage();
  const [horizontal, setHorizontal] = useState(() => String(exporter.PNG_DEFAULT_MARGIN));
  const [vertical, setVertical] = useState(() => String(exporter.PNG_DEFAULT_MARGIN));
  const [exporting, setExporting] = useState(false);
  // How far an export that runs is: pictures still coming, then the share drawn.
  const [progress, setProgress] = useState<RenderProgress>();
  const [error, setError] = useState('');
  const submitRef = useRef<HTMLButtonElement>(null);
  // The state lags a render behind; these guard against a second submit and
  // against closing whatever dialog the owner shows after this one went away.
  const busy = useRef(false);
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const size = plannedExportSize(exporter.planExportSize, snapshot.bounds, horizontal, vertical);

  const waiting = waitingText(progress);

  const close = () => {
    if (!busy.current) onClose();
  };

  const exportPng = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!size || busy.current) return;
    busy.current = true;
    setError('');
    setExporting(true);
    let saved = false;
    try {
      const blob = await exporter.renderCanvasPng(snapshot, size, (now) => {
        if (mounted.current) setProgress(now);
      });
      saved = await exporter.savePngFile(blob, name);
    } catch (failure) {
      if (mounted.current) setError(exportFailureText(failure));
    } finally {
      busy.current = false;
      if (mounted.current) {
        setExporting(false);
        setProgress(undefined);
      }
    }
    // A cancelled save dialog leaves this one open.
    if (saved && mounted.current) onClose();
  };

  return (
    <DialogShell title={translate('导出高清 PNG')} onClose={close} initialFocus={submitRef}>
      <form className="png-export-form" onSubmit={exportPng}>
        <div className="png-export-margins">
          <MarginField label={translate('水平留边（%）')} value={horizontal} onChange={setHorizontal} disabled={exporting} />
          <MarginField label={translate('垂直留边（%）')} value={vertical} onChange={setVertical} disabled={exporting} />
        </div>
        <p className="png-export-note">{translate('按内容宽高的百分比在对应两侧留边。')}</p>
        <p className="png-export-size">{exportSizeText(size)}</p>
        {exporting && waiting !== undefined && (
          <p className="png-export-pictures" role="status">
            {waiting}
          </p>
        )}
        {exporting && progress && 'drawn' in progress && (
          <progress className="png-export-progress" max={1} value={progress.drawn} aria-label={translate('导出进度')} />
        )}
        {error && (
          <p className="cloud-error" role="alert">
            {error}
          </p>
        )}
        <div className="dialog-actions">
          <button type="button" disabled={exporting} onClick={close}>
            {translate('取消')}
          </button>
          <button type="submit" className="primary" ref={submitRef} disabled={exporting || !size}>
            {translate(exporting ? '正在导出…' : '导出 PNG')}
          </button>
        </div>
      </form>
    </DialogShell>
  );
}

interface MarginFieldProps {
  label: string;
  value: string;
  disabled: boolean;
  onChange(value: string): void;
}

function MarginField({ label, value, disabled, onChange }: MarginFieldProps) {
  return (
    <label>
      <span>{label}</span>
      <input
        type="number"
        min={0}
        step="any"
        inputMode="decimal"
        required
        disabled={disabled}
        value={value}
        onChange={(event) => onChange(event.currentTarget.value)}
      />
    </label>
  );
}
