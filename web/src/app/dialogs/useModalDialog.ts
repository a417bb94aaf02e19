import {
  useCallback,
  useLayoutEffect,
  useRef,
  type MouseEvent,
  type RefObject,
  type SyntheticEvent,
} from 'react';

export interface ModalDialogProps {
  ref: RefObject<HTMLDialogElement | null>;
  onClick(event: MouseEvent<HTMLDialogElement>): void;
  onCancel(event: SyntheticEvent<HTMLDialogElement>): void;
  onClose(event: SyntheticEvent<HTMLDialogElement>): void;
}

/**
 * Opens the dialog modally when it mounts and routes every way of closing it
 * (backdrop click, Escape) to `close`, so the owner always decides. Spread the
 * result onto the `<dialog>`.
 */
export function useModalDialog(close: () => void, initialFocus?: RefObject<HTMLElement | null>): ModalDialogProps {
  const ref = useRef<HTMLDialogElement>(null);
  const closeRef = useRef(close);
  useLayoutEffect(() => {
    closeRef.current = close;
  });

  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (!dialog.open && typeof dialog.showModal === 'function') dialog.showModal();
    // Opening focuses the first control (the close button); move to the intended one.
    initialFocus?.current?.focus();
    // Only on mount: a dialog is shown fresh each time.
  }, []);

  const onClick = useCallback((event: MouseEvent<HTMLDialogElement>) => {
    // Only the backdrop (or the dialog's own edge) targets the element itself.
    if (event.target === event.currentTarget) closeRef.current();
  }, []);

  const onCancel = useCallback((event: SyntheticEvent<HTMLDialogElement>) => {
    event.preventDefault();
    closeRef.current();
  }, []);

  // Browsers may close anyway on a repeated Escape; while the owner still
  // shows the dialog (it refused to close), open it again.
  const onClose = useCallback((event: SyntheticEvent<HTMLDialogElement>) => {
    const dialog = event.currentTarget;
    if (dialog.isConnected && !dialog.open && typeof dialog.showModal === 'function') dialog.showModal();
  }, []);

  return { ref, onClick, onCancel, onClose };
}
