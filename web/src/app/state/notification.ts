// The one notification line and the texts that several actions show in it.
import { translate, translateMessage } from '../../i18n';

export interface Toast {
  /** Normally a Chinese source text; translated when drawn. */
  message: string;
  error?: boolean;
}

export const TOAST_DURATION = 2700;
export const ERROR_TOAST_DURATION = 8500;

export function toastDuration(toast: Toast): number {
  return toast.error ? ERROR_TOAST_DURATION : TOAST_DURATION;
}

/** The text shown for any failure. */
export function describeError(value: unknown): string {
  if (value instanceof Error) return translateMessage(value.message);
  return translateMessage(String(value));
}

export function removedEdgesMessage(count: number): string {
  return translate('每个输入端口保留最后一条连线，已移除 {0} 条多余连线。', count);
}

export function errorToast(value: unknown): Toast {
  return { message: describeError(value), error: true };
}
