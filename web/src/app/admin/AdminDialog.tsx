import { useId, useLayoutEffect, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { IconButton } from '../../ui';
import { translate, useLanguage } from '../../i18n';
import { CloudMessage, type CloudNote } from '../cloud/CloudMessage';
import { useModalDialog } from '../dialogs';

export interface AdminDialogProps {
  title: string;
  busy: boolean;
  /** The batch import's dialog can be resized. */
  resizable?: boolean;
  /** The dialog's own message, shown at its top. */
  message?: CloudNote | null;
  onClose(): void;
  children?: ReactNode;
}

/**
 * The modal frame of every administration dialog. Escape closes it unless it
 * is busy; a click on the backdrop does not, so typed work is never lost by a
 * stray click. The control marked `data-autofocus` takes the focus.
 */
export function AdminDialog({ title, busy, resizable = false, message, onClose, children }: AdminDialogProps) {
  useLanguage();
  const titleId = useId();
  const { onClick: _backdropCloses, ...modal } = useModalDialog(() => {
    if (!busy) onClose();
  });
  useLayoutEffect(() => {
    modal.ref.current?.querySelector<HTMLElement>('[data-autofocus]')?.focus();
    // Only on mount, after the dialog has opened.
  }, []);
  return (
    <dialog
      className={resizable ? 'replace-dialog admin-dialog admin-batch-dialog' : 'replace-dialog admin-dialog'}
      aria-labelledby={titleId}
      aria-busy={busy}
      {...modal}
    >
      <div className="dialog-content">
        <div className="shortcuts-heading">
          <h2 id={titleId}>{title}</h2>
          <IconButton icon={X} label={translate('取消')} disabled={busy} onClick={onClose} />
        </div>
        {message && <CloudMessage note={message} />}
        {children}
      </div>
    </dialog>
  );
}
