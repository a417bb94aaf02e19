import { useCallback, useEffect, useState } from 'react';
import { toastDuration, type Toast } from './toast';

export interface ToastControl {
  toast: Toast | null;
  /** Replaces the current notification and restarts its time; null removes it. */
  showToast(next: Toast | null): void;
  dismissToast(): void;
}

// Each notification set is a fresh entry, so setting an equal one again
// still restarts the time.
interface Entry {
  toast: Toast;
}

export function useToast(): ToastControl {
  const [entry, setEntry] = useState<Entry | null>(null);

  useEffect(() => {
    if (!entry) return;
    const timer = setTimeout(() => setEntry((current) => (current === entry ? null : current)), toastDuration(entry.toast));
    return () => clearTimeout(timer);
  }, [entry]);

  const showToast = useCallback((next: Toast | null) => setEntry(next ? { toast: next } : null), []);
  const dismissToast = useCallback(() => setEntry(null), []);
  return { toast: entry?.toast ?? null, showToast, dismissToast };
}
