// Texts shown for failures and for wires dropped while reading.
import { translate, translateMessage } from '../../i18n';

function isErrorObject(value: unknown): value is Error | DOMException {
  return value instanceof Error || (typeof DOMException !== 'undefined' && value instanceof DOMException);
}

function asText(value: unknown): string {
  try {
    return String(value);
  } catch {
    // e.g. an object without a prototype
    return Object.prototype.toString.call(value);
  }
}

/** The text shown for any failure: host and server texts arrive as plain strings. */
export function describeError(value: unknown): string {
  return translateMessage(isErrorObject(value) ? value.message : asText(value));
}

export function removedEdgesMessage(count: number): string {
  return translate('每个输入端口保留最后一条连线，已移除 {0} 条多余连线。', count);
}
