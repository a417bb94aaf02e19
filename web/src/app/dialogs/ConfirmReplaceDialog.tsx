import { useRef } from 'react';
import { translate, useLanguage } from '../../i18n';
import { useModalDialog } from './useModalDialog';
import './dialogs.css';

export interface ConfirmReplaceDialogProps {
  /** The pending action signs out rather than replacing the project. */
  signingOut: boolean;
  /** The action would overwrite the unsaved draft in storage rather than unsaved changes of the open project. */
  replacesDraft?: boolean;
  onCancel(): void;
  onContinue(): void;
}

export function ConfirmReplaceDialog({ signingOut, replacesDraft = false, onCancel, onContinue }: ConfirmReplaceDialogProps) {
  useLanguage();
  const cancelRef = useRef<HTMLButtonElement>(null);
  const modal = useModalDialog(onCancel, cancelRef);
  return (
    <dialog className="replace-dialog" aria-labelledby="replace-title" {...modal}>
      <div className="dialog-content">
        <h2 id="replace-title">{translate(signingOut ? '退出登录' : '放弃未保存的更改？')}</h2>
        <p>{translate(signingOut ? '放弃当前项目的未保存更改并退出登录？' : replacesDraft ? '继续后会替换未保存的草稿。' : '继续后会替换当前项目。')}</p>
        <div className="dialog-actions">
          <button type="button" ref={cancelRef} onClick={onCancel}>
            {translate('取消')}
          </button>
          <button type="button" className="primary" onClick={onContinue}>
            {translate(signingOut ? '确认' : '继续')}
          </button>
        </div>
      </div>
    </dialog>
  );
}
