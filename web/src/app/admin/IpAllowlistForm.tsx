import { useEffect, useState, type FormEvent } from 'react';
import { readIpAllowlist, type CloudSession, type CloudUser } from '../../cloud';
import { translate, useLanguage } from '../../i18n';
import { describeError } from '../dialogs';

export interface IpAllowlistFormProps {
  session: CloudSession;
  /** One account, whose list is read first; or, with `count`, a selection whose lists are replaced. */
  user?: Pick<CloudUser, 'id' | 'username'>;
  count?: number;
  busy: boolean;
  onSave(ips: string[]): void;
}

/** Addresses as typed: split at white space, empty pieces dropped; the server judges them. */
export function allowlistAddresses(text: string): string[] {
  return text.split(/\s+/).filter((piece) => piece !== '');
}

export function IpAllowlistForm({ session, user, count = 0, busy, onSave }: IpAllowlistFormProps) {
  useLanguage();
  const [text, setText] = useState<string | null>(user ? null : '');
  const [failure, setFailure] = useState<string | null>(null);
  const userId = user?.id;

  useEffect(() => {
    if (userId === undefined) return;
    let live = true;
    readIpAllowlist(session, userId).then(
      (ips) => live && setText(ips.join('\n')),
      (error: unknown) => live && setFailure(describeError(error)),
    );
    return () => {
      live = false;
    };
  }, [session, userId]);

  const loading = text === null;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (text !== null) onSave(allowlistAddresses(text));
  };
  return (
    <form className="cloud-form" onSubmit={submit}>
      {failure && (
        <p className="cloud-error" role="alert">
          {failure}
        </p>
      )}
      {user ? (
        <p className="admin-allowlist-account">
          <b>{user.username}</b>
        </p>
      ) : (
        <p className="admin-hint">{translate('保存后会替换所选 {0} 个账号的 IP 白名单。列表留空会清空白名单。', count)}</p>
      )}
      <label>
        <span>{translate('白名单 IP 地址')}</span>
        <textarea
          data-autofocus
          rows={6}
          spellCheck={false}
          value={text ?? ''}
          disabled={busy || loading}
          aria-busy={loading}
          onChange={(event) => setText(event.target.value)}
        />
      </label>
      <p className="admin-hint">{translate('每行填写一个 IPv4 或 IPv6 地址。白名单 IP 豁免失败次数限制和临时登录锁定。')}</p>
      <div className="dialog-actions">
        <button type="submit" className="outline-button save-button" disabled={busy || loading}>
          {translate('保存')}
        </button>
      </div>
    </form>
  );
}
