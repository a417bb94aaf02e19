import { useState, type FormEvent } from 'react';
import { translate, useLanguage } from '../../i18n';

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
  return (
    <form className="cloud-form" onSubmit={submit}>
      <label>
        <span>{translate('当前密码')}</span>
        <input
          data-autofocus
          type="password"
          name="currentPassword"
          required
          autoComplete="current-password"
          value={currentPassword}
          disabled={busy}
          onChange={(event) => setCurrentPassword(event.target.value)}
        />
      </label>
      <label>
        <span>{translate('新密码')}</span>
        <input
          type="password"
          name="newPassword"
          required
          autoComplete="new-password"
          value={newPassword}
          disabled={busy}
          onChange={(event) => setNewPassword(event.target.value)}
        />
      </label>
      <label>
        <span>{translate('确认新密码')}</span>
        <input
          type="password"
          name="confirmation"
          required
          autoComplete="new-password"
          value={confirmation}
          disabled={busy}
          onChange={(event) => setConfirmation(event.target.value)}
        />
      </label>
      <p className="admin-hint">{translate('新密码至少需要 8 个字符。')}</p>
      <div className="dialog-actions">
        <button type="submit" className="outline-button save-button" disabled={busy}>
          {translate('保存新密码')}
        </button>
      </div>
    </form>
  );
}
