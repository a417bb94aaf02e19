import { X } from 'lucide-react';
import { IconButton } from '../../ui';
import { translate, translateMessage, useLanguage } from '../../i18n';
import type { Toast } from './toast';
import './dialogs.css';

export interface ToastNoticeProps {
  toast: Toast;
  onDismiss(): void;
}

/** The notification line at the bottom of the window. */
export function ToastNotice({ toast, onDismiss }: ToastNoticeProps) {
  useLanguage();
  return (
    <div className={toast.error ? 'toast toast-error' : 'toast'} role={toast.error ? 'alert' : 'status'}>
      <span className="toast-message">{translateMessage(toast.message)}</span>
      <IconButton icon={X} label={translate('关闭提示')} onClick={onDismiss} />
    </div>
  );
}

export interface PasswordAdviceToastProps {
  onLater(): void;
  onChangePassword(): void;
}

/** Shown in the notification's place after a first sign-in. */
export function PasswordAdviceToast({ onLater, onChangePassword }: PasswordAdviceToastProps) {
  useLanguage();
  return (
    <div className="toast toast-password-advice">
      <span className="toast-message" role="status">
        {translate('这是你的首次登录，建议更改初始密码。')}
      </span>
      <div className="cloud-item-actions">
        <button type="button" className="outline-button" onClick={onLater}>
          {translate('稍后再改')}
        </button>
        <button type="button" className="outline-button" onClick={onChangePassword}>
          {translate('更改密码')}
        </button>
      </div>
    </div>
  );
}
