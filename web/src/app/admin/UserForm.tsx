import { useId, useState, type FormEvent } from 'react';
import { MAX_PROJECT_QUOTA, userFormDefaults, type CloudUser, type UserFormValues } from '../../cloud';
import { translate, useLanguage } from '../../i18n';
import { PasswordField } from '../cloud/PasswordField';
import { ConfirmReplaceDialog } from '../dialogs';

export interface UserFormProps {
  /** The account being edited; absent when adding one. */
  user?: CloudUser;
  /** The edited account is the signed-in one. */
  own: boolean;
  /** A cloud project is open with unsaved changes. */
  dirtyCloudProject: boolean;
  /** The zone expiry times are typed in. */
  serverZone: string;
  busy: boolean;
  onSubmit(values: UserFormValues, defaults: UserFormValues): void;
}

/** Adding an account, or editing one. */
export function UserForm({ user, own, dirtyCloudProject, serverZone, busy, onSubmit }: UserFormProps) {
  useLanguage();
  const id = useId();
  const [defaults] = useState(() => userFormDefaults(user, serverZone));
  const [values, setValues] = useState(defaults);
  // A new own password ends the session here; with unsaved cloud work that is asked first.
  const [confirming, setConfirming] = useState(false);
  const editing = user !== undefined;
  const set = (patch: Partial<UserFormValues>) => setValues((current) => ({ ...current, ...patch }));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (own && values.password !== '' && dirtyCloudProject) setConfirming(true);
    else onSubmit(values, defaults);
  };

  return (
    <form className="cloud-form admin-user-form" onSubmit={submit}>
      <label>
        <span>{translate('用户名')}</span>
        <input data-autofocus required value={values.username} disabled={busy} autoComplete="off" onChange={(event) => set({ username: event.target.value })} />
      </label>
      <PasswordField
        label={translate(editing ? '新密码（留空保持不变）' : '初始密码')}
        required={!editing}
        minLength={8}
        autoComplete="new-password"
        aria-describedby={own ? `${id}-password` : undefined}
        value={values.password}
        disabled={busy}
        onChange={(password) => set({ password })}
      />
      {own && (
        <p id={`${id}-password`} className="admin-hint">
          {translate(dirtyCloudProject ? '修改密码会退出登录。请先保存当前云端项目。' : '修改当前账号的密码后需要重新登录。')}
        </p>
      )}
      <div className="admin-form-pair">
        <label>
          <span>{translate('云端项目上限')}</span>
          <input
            type="number"
            min={0}
            max={MAX_PROJECT_QUOTA}
            step={1}
            placeholder={translate('不限')}
            value={values.projects}
            disabled={busy}
            onChange={(event) => set({ projects: event.target.value })}
          />
        </label>
        <label>
          <span>{translate('云端容量上限（MiB）')}</span>
          <input inputMode="decimal" placeholder={translate('不限')} value={values.storage} disabled={busy} onChange={(event) => set({ storage: event.target.value })} />
        </label>
      </div>
      <label>
        <span>{translate('账号过期时间')}</span>
        <input
          type="datetime-local"
          step={1}
          max="9999-12-31T23:59:59"
          aria-describedby={`${id}-expiry`}
          value={values.expiresAt}
          disabled={busy}
          onChange={(event) => set({ expiresAt: event.target.value })}
        />
      </label>
      <p id={`${id}-expiry`} className="admin-hint">
        {translate('服务端时间（{0}）', serverZone)} {translate(editing ? '留空保持原过期时间。' : '留空时默认一年后过期。')}
      </p>
      <label className="admin-check">
        <input type="checkbox" checked={values.isAdmin} disabled={busy || own} onChange={(event) => set({ isAdmin: event.target.checked })} />
        <span>{translate('设为管理员')}</span>
      </label>
      <div className="dialog-actions">
        <button type="submit" className="outline-button save-button" disabled={busy}>
          {translate(editing ? '保存' : '添加用户')}
        </button>
      </div>
      {confirming && (
        <ConfirmReplaceDialog
          signingOut
          onCancel={() => setConfirming(false)}
          onContinue={() => {
            setConfirming(false);
            onSubmit(values, defaults);
          }}
        />
      )}
    </form>
  );
}
