// The PNG export dialog's logic: margin fields to an image size, and its texts.
import type { RenderProgress } from '../../canvas/export/render';
import type { ExportBounds, ExportSize } from '../../canvas/export/size';
import { translate, translateMessage } from '../../i18n';

export type { ExportBounds, ExportSize, RenderProgress };

export interface PngSnapshot {
  bounds: ExportBounds;
}

/** What the dialog needs from the export pipeline; its module satisfies it as it stands. */
export interface PngExporter<S extends PngSnapshot = PngSnapshot> {
  PNG_DEFAULT_MARGIN: number;
  planExportSize(bounds: ExportBounds, horizontal: number, vertical: number): ExportSize | null | undefined;
  /** `onProgress` hears the pictures still coming while the render waits for them, then the share of the drawing done, from 0 to 1. */
  renderCanvasPng(snapshot: S, size: ExportSize, onProgress?: (progress: RenderProgress) => void): Promise<Blob>;
  savePngFile(blob: Blob, name: string): Promise<boolean>;
}

/** The size for the fields as typed; none while a field is empty. */
export function plannedExportSize(
  plan: PngExporter['planExportSize'],
  bounds: ExportBounds,
  horizontal: string,
  vertical: string,
): ExportSize | undefined {
  // Number('') and Number(' ') are 0: an empty field must not count as no margin.
  if (horizontal.trim() === '' || vertical.trim() === '') return undefined;
  return plan(bounds, Number(horizontal), Number(vertical)) ?? undefined;
}

export function exportSizeText(size: ExportSize | undefined): string {
  return size
    ? translate('图片尺寸：{0} × {1} 像素', size.width, size.height)
    : translate('请调整留边，确保图片尺寸有效。');
}

export const WAITING_FOR_PICTURES_MESSAGE = '正在等待图片：已就绪 {0}/{1}…';

/** What an export that runs shows of its progress: how many pictures are ready while it waits for the rest. */
export function waitingText(progress: RenderProgress | undefined): string | undefined {
  if (!progress || !('pictures' in progress)) return undefined;
  const { total, loading } = progress.pictures;
  return translate(WAITING_FOR_PICTURES_MESSAGE, total - loading, total);
}

function failureMessage(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error || (typeof DOMException !== 'undefined' && failure instanceof DOMException)) {
    return failure.message;
  }
  return '';
}

export function exportFailureText(failure: unknown): string {
  const message = failureMessage(failure);
  return message ? translate('无法导出 PNG：{0}', translateMessage(message)) : translate('无法生成 PNG 图片。');
}
