import { useId, type ReactNode, type RefObject } from 'react';
import { X } from 'lucide-react';
import { IconButton } from '../../ui';
import { translate, useLanguage } from '../../i18n';
import { useModalDialog } from './useModalDialog';
import './dialogs.css';

export interface DialogShellProps {
  title: string;
  className?: string;
  onClose(): void;
  /** The control focused when the dialog opens; the first one otherwise. */
  initialFocus?: RefObject<HTMLElement | null>;
  children?: ReactNode;
}

/** The frame of the file dialogs: a titled modal with a close button. */
export function DialogShell({ title, className = '', onClose, initialFocus, children }: DialogShellProps) {
  useLanguage();
  const titleId = useId();
  const modal = useModalDialog(onClose, initialFocus);
  const classes = className ? `replace-dialog project-dialog ${className}` : 'replace-dialog project-dialog';
  return (
    <dialog className={classes} aria-labelledby={titleId} {...modal}>
      <div className="dialog-content">
        <div className="shortcuts-heading">
          <h2 id={titleId}>{title}</h2>
          <IconButton icon={X} label={translate('关闭文件窗口')} onClick={onClose} />
        </div>
        {children}
      </div>
    </dialog>
  );
}
