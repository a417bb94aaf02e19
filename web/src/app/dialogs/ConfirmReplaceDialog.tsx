import { useRef } from 'react';
import { translate, useLanguage } from '../../i18n';
import { useModalDialog } from './useModalDialog';
import './dialogs.css';

interface ConfirmDialogProps {
  titleId: string;
  /** Source texts, shown translated. */
  title: string;
  text: string;
  confirm: string;
  onCancel(): void;
  onContinue(): void;
}

/** The editor's question before unsaved changes are lost: Cancel (focused) or go on. */
function ConfirmDialog({ titleId, title, text, confirm, onCancel, onContinue }: ConfirmDialogProps) {
  useLanguage();
  const cancelRef = useRef<HTMLButtonElement>(null);
  const modal = useModalDialog(onCancel, cancelRef);
  return (
    <dialog className="replace-dialog" aria-labelledby={titleId} {...modal}>
      <div className="dialog-content">
        <h2 id={titleId}>{translate(title)}</h2>
        <p>{translate(text)}</p>
        <div className="dialog-actions">
          <button type="button" ref={cancelRef} onClick={onCancel}>
            {translate('取消')}
          </button>
          <button type="button" className="primary" onClick={onContinue}>
            {translate(confirm)}
          </button>
        </div>
      </div>
    </dialog>
  );
}

export interface ConfirmReplaceDialogProps {
  /** The pending action signs out rather than replacing the project. */
  signingOut: boolean;
  /** The action would overwrite the unsaved draft in storage rather than unsaved changes of the open project. */
  replacesDraft?: boolean;
  onCancel(): void;
  onContinue(): void;
}

export function ConfirmReplaceDialog({ signingOut, replacesDraft = false, onCancel, onContinue }: ConfirmReplaceDialogProps) {
  return (
    <ConfirmDialog
      titleId="replace-title"
      title={signingOut ? '退出登录' : '放弃未保存的更改？'}
      text={signingOut ? '放弃当前项目的未保存更改并退出登录？' : replacesDraft ? '继续后会替换未保存的草稿。' : '继续后会替换当前项目。'}
      confirm={signingOut ? '确认' : '继续'}
      onCancel={onCancel}
      onContinue={onContinue}
    />
  );
}

export interface ConfirmCloseDialogProps {
  onCancel(): void;
  onContinue(): void;
}

/** Asked when the window closes on an unsaved cloud project, which no draft keeps. */
export function ConfirmCloseDialog({ onCancel, onContinue }: ConfirmCloseDialogProps) {
  return (
    <ConfirmDialog
      titleId="close-title"
      title="放弃未保存的更改？"
      text="关闭窗口后，云端项目的未保存更改将丢失。"
      confirm="继续"
      onCancel={onCancel}
      onContinue={onContinue}
    />
  );
}
