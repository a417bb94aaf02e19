// The one notification line and how long it stays.

export interface Toast {
  /** Normally a source text, translated when drawn. */
  message: string;
  error?: boolean;
}

export const TOAST_DURATION_MS = 2700;
export const ERROR_TOAST_DURATION_MS = 8500;

export function toastDuration(toast: Toast): number {
  return toast.error ? ERROR_TOAST_DURATION_MS : TOAST_DURATION_MS;
}
