import { useState, type FormEvent } from 'react';
import { translate, useLanguage } from '../../i18n';
import { PasswordField } from '../cloud/PasswordField';

export const PASSWORD_MISMATCH_MESSAGE = '两次输入的新密码不一致。';

export interface PasswordFormProps {
  busy: boolean;
  onSubmit(currentPassword: string, newPassword: string, confirmation: string): void;
}

/** Changing the own password; the length rule is the server's. */
export function PasswordForm({ busy, onSubmit }: PasswordFormProps) {
  useLanguage();
  const [currentPassword, setCurrentPassword] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit(currentPassword, newPassword, confirmation);
  };
  const field = { required: true, disabled: busy };
  return (
    <form className="cloud-form" onSubmit={submit}>
      <PasswordField {...field} autofocus label={translate('当前密码')} name="currentPassword" autoComplete="current-password" value={currentPassword} onChange={setCurrentPassword} />
      <PasswordField {...field} label={translate('新密码')} name="newPassword" autoComplete="new-password" value={newPassword} onChange={setNewPassword} />
      <PasswordField {...field} label={translate('确认新密码')} name="confirmation" autoComplete="new-password" value={confirmation} onChange={setConfirmation} />
      <p className="admin-hint">{translate('新密码至少需要 8 个字符。')}</p>
      <div className="dialog-actions">
        <button type="submit" className="outline-button save-button" disabled={busy}>
          {translate('保存新密码')}
        </button>
      </div>
    </form>
  );
}
