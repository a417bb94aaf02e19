// Saving a finished PNG: the host's save dialog on the desktop, a download in a browser.
import { invokeCommand, isDesktop } from '../../host';
import { downloadBlob, sanitizeFileName } from '../../files/download';
import { currentLanguage } from '../../i18n';

const NAME_CODE_POINTS = 64;
const FALLBACK_NAME = 'Kelvaris';

/** The suggested file name: at most 64 code points of the name, made safe, with ".png". */
export function exportFileName(name: string): string {
  const shortened = Array.from(name).slice(0, NAME_CODE_POINTS).join('');
  return `${sanitizeFileName(shortened) || FALLBACK_NAME}.png`;
}

/** The first line of the raw body, `PngExportHeader`, with its line feed. */
export function pngExportHeader(fileName: string, language: string): string {
  return `${JSON.stringify({ filename: fileName, language })}\n`;
}

/** The raw body of `save_canvas_png`: the header's UTF-8 bytes, then the PNG bytes. */
export function pngExportBody(header: string, png: ArrayBuffer): ArrayBuffer {
  const head = new TextEncoder().encode(header);
  const body = new Uint8Array(head.byteLength + png.byteLength);
  body.set(head, 0);
  body.set(new Uint8Array(png), head.byteLength);
  return body.buffer;
}

/**
 * Saves the image under the name. True when saved (or, in a browser, handed
 * to a download); false when the desktop save dialog was cancelled. Host
 * errors reject with the host's text.
 */
export async function savePngFile(blob: Blob, name: string): Promise<boolean> {
  const fileName = exportFileName(name);
  if (!isDesktop) {
    downloadBlob(blob, fileName);
    return true;
  }
  const body = pngExportBody(pngExportHeader(fileName, currentLanguage()), await blob.arrayBuffer());
  return (await invokeCommand<unknown>('save_canvas_png', body)) === true;
}
