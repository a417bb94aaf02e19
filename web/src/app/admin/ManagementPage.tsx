// The management page over the editor: the own account, its storage and
// sign-in history, and for administrators the user management with its
// dialogs. Loaded on demand; it is not part of the editor's first screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ArrowLeft, KeyRound, Shield } from 'lucide-react';
import {
  changeCloudPassword,
  createCloudUser,
  deleteCloudUser,
  fetchCloudSession,
  importUsers,
  updateCloudUser,
  updateCloudUsers,
  userFormRequest,
  writeIpAllowlist,
  type CloudSession,
  type CloudUser,
  type ImportRow,
  type ImportServerError,
  type SessionUser,
  type UserFormValues,
  type UserSortOrder,
} from '../../cloud';
import { IconButton } from '../../ui';
import { createDateTimeFormat, translate, translateMessage, useLanguage } from '../../i18n';
import { CloudMessage, type CloudNote } from '../cloud/CloudMessage';
import { useCloudAction } from '../cloud/useCloudAction';
import { describeError } from '../dialogs';
import { AdminDialog } from './AdminDialog';
import { BatchImportForm } from './BatchImportForm';
import { IpAllowlistForm } from './IpAllowlistForm';
import { LoginHistoryView } from './LoginHistoryView';
import { PASSWORD_MISMATCH_MESSAGE, PasswordForm } from './PasswordForm';
import { StorageUsage } from './StorageUsage';
import { UserForm } from './UserForm';
import { UserManagement } from './UserManagement';
import { useUserDirectory } from './useUserDirectory';
import './admin.css';

export interface ManagementPageProps {
  session: CloudSession;
  /** Open the password form at once. */
  startWithPassword: boolean;
  /** A cloud project is open with unsaved changes. */
  dirtyCloudProject: boolean;
  onBack(): void;
  onSessionRenewed(session: CloudSession): Promise<void>;
  onAccountChange(user: CloudUser, passwordChanged: boolean): void;
}

export type AdminDialogKind = 'add' | 'batch' | 'edit' | 'delete' | 'password' | 'allowlist' | 'batchAllowlist';

export interface AdminDialogRequest {
  kind: AdminDialogKind;
  user?: CloudUser;
  userIds?: string[];
}

export const ADMIN_DIALOG_TITLES: Readonly<Record<AdminDialogKind, string>> = {
  add: '添加用户',
  batch: '批量添加用户',
  edit: '编辑用户',
  delete: '删除用户',
  password: '更改密码',
  allowlist: 'IP 白名单',
  batchAllowlist: '批量设置 IP 白名单',
};

type OwnAccount = SessionUser | 'loading' | 'failed';

/** Merges changed accounts into their rows. */
function mergeUsers(users: CloudUser[], changed: readonly CloudUser[]): CloudUser[] {
  const byId = new Map(changed.map((user) => [user.id, user]));
  return users.map((user) => byId.get(user.id) ?? user);
}

const withUsage = (user: CloudUser): CloudUser => ({ ...user, usedStorageBytes: user.usedStorageBytes ?? 0 });

export default function ManagementPage({ session, startWithPassword, dirtyCloudProject, onBack, onSessionRenewed, onAccountChange }: ManagementPageProps) {
  useLanguage();
  const admin = session.user.role === 'admin';
  const [own, setOwn] = useState<OwnAccount>('loading');
  const [view, setView] = useState<'users' | 'history'>('users');
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<UserSortOrder>('nameAsc');
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [pageMessage, setPageMessage] = useState<CloudNote | null>(null);
  const [dialogMessage, setDialogMessage] = useState<CloudNote | null>(null);
  const [dialog, setDialog] = useState<AdminDialogRequest | null>(startWithPassword ? { kind: 'password' } : null);
  const [batchText, setBatchText] = useState('');
  const [progress, setProgress] = useState<number | null>(null);
  const [serverErrors, setServerErrors] = useState<ImportServerError[]>([]);
  const heading = useRef<HTMLHeadingElement>(null);
  const action = useCloudAction();
  const busy = action.busy;

  const directory = useUserDirectory(session, {
    shown: admin && view === 'users',
    busy,
    onLoaded: (users) =>
      setSelected((current) => {
        const listed = new Set(users.map((user) => user.id));
        const kept = [...current].filter((id) => listed.has(id));
        return kept.length === current.size ? current : new Set(kept);
      }),
    onFailed: (error) => setPageMessage({ text: describeError(error), error: true }),
  });
  const { users, setUsers, clock } = directory;

  useEffect(() => heading.current?.focus(), []);

  useEffect(() => {
    let live = true;
    setOwn('loading');
    fetchCloudSession(session).then(
      (user) => live && setOwn(user),
      () => live && setOwn('failed'),
    );
    return () => {
      live = false;
    };
  }, [session]);

  const ownUser: CloudUser | SessionUser = typeof own === 'object' ? own : session.user;
  const serverZone = createDateTimeFormat(clock?.timeZone ?? (typeof own === 'object' ? own.timeZone : 'UTC')).resolvedOptions().timeZone;

  /** One action at a time; a failure becomes the target message. */
  const act = (target: 'page' | 'dialog', work: () => Promise<void>) => action.run(target === 'page' ? setPageMessage : setDialogMessage, work);

  const openDialog = useCallback((request: AdminDialogRequest | null) => {
    setDialog(request);
    setDialogMessage(null);
    setBatchText('');
    setProgress(null);
    setServerErrors([]);
  }, []);
  const closeDialog = () => openDialog(null);
  const note = (text: string) => setPageMessage({ text, error: false });

  const toggleActive = (user: CloudUser) =>
    void act('page', async () => {
      const active = !user.active;
      if (selected.size > 0) {
        const changed = await updateCloudUsers(session, [...selected], { active });
        setUsers((current) => mergeUsers(current, changed));
        note(translate(active ? '已激活 {0} 个账号。' : '已禁用 {0} 个账号。', changed.length));
      } else {
        const changed = await updateCloudUser(session, user.id, { active });
        setUsers((current) => mergeUsers(current, [changed]));
        note(translate(active ? '已激活账号「{0}」。' : '已禁用账号「{0}」。', changed.username));
      }
    });

  const saveAllowlist = (ips: string[]) =>
    void act('dialog', async () => {
      if (dialog?.kind === 'batchAllowlist') {
        const changed = await updateCloudUsers(session, dialog.userIds ?? [], { ipAllowlist: ips });
        setUsers((current) => mergeUsers(current, changed));
      } else {
        await writeIpAllowlist(session, dialog?.user?.id ?? session.user.id, ips);
      }
      note(translate('IP 白名单已保存。'));
      closeDialog();
    });

  const deleteUser = (user: CloudUser) =>
    void act('dialog', async () => {
      await deleteCloudUser(session, user.id);
      setUsers((current) => current.filter((entry) => entry.id !== user.id));
      setSelected((current) => {
        const next = new Set(current);
        next.delete(user.id);
        return next;
      });
      note(translate('已删除用户「{0}」。', user.username));
      closeDialog();
    });

  const changePassword = (currentPassword: string, newPassword: string, confirmation: string) =>
    void act('dialog', async () => {
      if (newPassword !== confirmation) throw new Error(PASSWORD_MISMATCH_MESSAGE);
      const renewed = await changeCloudPassword(session, currentPassword, newPassword);
      await onSessionRenewed(renewed);
      note(translate('密码已更改。'));
      closeDialog();
    });

  const saveUser = (values: UserFormValues, defaults: UserFormValues) =>
    void act('dialog', async () => {
      const edited = dialog?.kind === 'edit' ? dialog.user : undefined;
      const ownAccount = edited?.id === session.user.id;
      const request = userFormRequest(values, defaults, serverZone, edited, ownAccount);
      let reply: CloudUser;
      if (request.kind === 'update') {
        reply = await updateCloudUser(session, request.id, request.changes);
        setUsers((current) => mergeUsers(current, [reply]));
        note(translate('已更新用户。'));
      } else {
        reply = await createCloudUser(session, request.fields);
        setUsers((current) => [...current, withUsage(reply)]);
        note(translate('已添加用户「{0}」。', reply.username));
      }
      closeDialog();
      if (reply.id === session.user.id) {
        setOwn((current) => (typeof current === 'object' ? { ...current, ...reply } : current));
        onAccountChange(reply, values.password !== '');
      }
    });

  const runImport = (rows: ImportRow[]) => {
    setProgress(0);
    setServerErrors([]);
    void act('dialog', async () => {
      const outcome = await importUsers(session, rows, setProgress);
      if (!action.mounted()) return;
      setUsers((current) => [...current, ...outcome.users.map(withUsage)]);
      const added = translate('已添加 {0} 个用户。', outcome.users.length);
      setProgress(null);
      if (outcome.remaining.length > 0) {
        setBatchText(outcome.remaining.map((row) => row.text).join('\n'));
        setServerErrors(outcome.errors);
        const failed = outcome.failure !== undefined;
        setDialogMessage({ text: failed ? `${added} ${translateMessage(outcome.failure!)}` : added, error: failed });
      } else {
        closeDialog();
        note(added);
      }
    });
  };

  const expiry = ownUser.expiresAt;
  const expiryText =
    expiry === null
      ? translate('未知')
      : translate(
          '{0}（{1}）',
          createDateTimeFormat(serverZone, { dateStyle: 'medium', timeStyle: 'medium' }).format(new Date(expiry * 1000)),
          serverZone,
        );

  return (
    <div className="management-page">
      <header className="management-header">
        <IconButton icon={ArrowLeft} label={translate('返回编辑器')} className="admin-text-button" disabled={busy} onClick={onBack}>
          <span>{translate('返回编辑器')}</span>
        </IconButton>
        <h1 ref={heading} tabIndex={-1}>
          {translate('管理')}
        </h1>
      </header>
      <main className="management-body">
        <section className="management-account" aria-labelledby="management-account-title">
          <h2 id="management-account-title">{translate('当前账号')}</h2>
          <p className="management-account-name">
            <b>{ownUser.username}</b>
            {ownUser.role === 'admin' && <span className="cloud-role">{translate('管理员')}</span>}
          </p>
          <p className="management-account-expiry">
            <span>{translate('账号过期时间')}</span> {expiryText}
          </p>
          <div className="management-account-actions">
            <button type="button" className="outline-button" disabled={busy} onClick={() => openDialog({ kind: 'password' })}>
              <KeyRound size={15} aria-hidden="true" />
              {translate('更改密码')}
            </button>
            <button type="button" className="outline-button" disabled={busy} onClick={() => openDialog({ kind: 'allowlist', user: session.user })}>
              <Shield size={15} aria-hidden="true" />
              {translate('IP 白名单')}
            </button>
          </div>
        </section>
        {!admin && (
          <section className="management-storage" aria-labelledby="management-storage-title">
            <h2 id="management-storage-title">{translate('云端项目容量')}</h2>
            {own === 'loading' ? <p className="admin-status">{translate('正在读取容量…')}</p> : <StorageUsage user={ownUser} />}
          </section>
        )}
        {pageMessage && <CloudMessage note={pageMessage} statusClass="admin-status" />}
        {admin && (
          <div className="management-views" role="group" aria-label={translate('管理')}>
            <button type="button" aria-pressed={view === 'users'} disabled={busy} onClick={() => setView('users')}>
              {translate('用户管理')}
            </button>
            <button type="button" aria-pressed={view === 'history'} disabled={busy} onClick={() => setView('history')}>
              {translate('登录日志')}
            </button>
          </div>
        )}
        {(!admin || view === 'history') && <LoginHistoryView session={session} />}
        {admin && view === 'users' && (
          <UserManagement
            users={users}
            clock={clock}
            loading={directory.loading}
            busy={busy}
            ownId={session.user.id}
            search={search}
            sort={sort}
            selected={selected}
            onSearch={setSearch}
            onSort={setSort}
            onRefresh={() => {
              setPageMessage(null);
              directory.reload();
            }}
            onAdd={() => openDialog({ kind: 'add' })}
            onImport={() => openDialog({ kind: 'batch' })}
            onBatchAllowlist={() => openDialog({ kind: 'batchAllowlist', userIds: [...selected] })}
            onClearSelection={() => setSelected(new Set())}
            rowActions={{
              onSelect: (id, on) =>
                setSelected((current) => {
                  const next = new Set(current);
                  if (on) next.add(id);
                  else next.delete(id);
                  return next;
                }),
              onEdit: (user) => openDialog({ kind: 'edit', user }),
              onToggleActive: toggleActive,
              onAllowlist: (user) => openDialog({ kind: 'allowlist', user }),
              onDelete: (user) => openDialog({ kind: 'delete', user }),
            }}
          />
        )}
      </main>
      {dialog && (
        <AdminDialog
          title={translate(ADMIN_DIALOG_TITLES[dialog.kind])}
          busy={busy}
          resizable={dialog.kind === 'batch'}
          message={dialogMessage}
          onClose={closeDialog}
        >
          {(dialog.kind === 'add' || dialog.kind === 'edit') && (
            <UserForm
              user={dialog.user}
              own={dialog.user?.id === session.user.id}
              dirtyCloudProject={dirtyCloudProject}
              serverZone={serverZone}
              busy={busy}
              onSubmit={saveUser}
            />
          )}
          {dialog.kind === 'password' && <PasswordForm busy={busy} onSubmit={changePassword} />}
          {(dialog.kind === 'allowlist' || dialog.kind === 'batchAllowlist') && (
            <IpAllowlistForm session={session} user={dialog.user} count={dialog.userIds?.length} busy={busy} onSave={saveAllowlist} />
          )}
          {dialog.kind === 'delete' && dialog.user && (
            <DeleteUserConfirm name={dialog.user.username} busy={busy} onCancel={closeDialog} onDelete={() => deleteUser(dialog.user!)} />
          )}
          {dialog.kind === 'batch' && (
            <BatchImportForm
              text={batchText}
              progress={progress}
              serverErrors={serverErrors}
              busy={busy}
              onTextChange={(text) => {
                setBatchText(text);
                setServerErrors([]);
                setDialogMessage(null);
              }}
              onImport={runImport}
            />
          )}
        </AdminDialog>
      )}
    </div>
  );
}

function DeleteUserConfirm({ name, busy, onCancel, onDelete }: { name: string; busy: boolean; onCancel(): void; onDelete(): void }) {
  return (
    <>
      <p>{translate('删除用户「{0}」以及该用户的全部云端项目？', name)}</p>
      <div className="dialog-actions">
        <button type="button" data-autofocus className="outline-button" disabled={busy} onClick={onCancel}>
          {translate('取消')}
        </button>
        <button type="button" className="outline-button cloud-delete" disabled={busy} onClick={onDelete}>
          {translate('删除')}
        </button>
      </div>
    </>
  );
}
