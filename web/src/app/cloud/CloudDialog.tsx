import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { X } from 'lucide-react';
import {
  cloudLogin,
  cloudLogout,
  deleteCloudProject,
  listCloudProjects,
  openCloudProject,
  type CloudProjectSummary,
  type CloudSession,
  type OpenedCloudProject,
} from '../../cloud';
import { IconButton } from '../../ui';
import { translate, useLanguage } from '../../i18n';
import { describeError, useModalDialog } from '../dialogs';
import type { CloudDialogView } from '../state/rootState';
import { CloudMessage, type CloudNote } from './CloudMessage';
import { PasswordField } from './PasswordField';
import { useCloudAction } from './useCloudAction';
import './cloud.css';

export interface CloudDialogProps {
  view: CloudDialogView;
  session: CloudSession | null;
  /** The open cloud project. */
  current: CloudProjectSummary | null;
  projectName: string;
  /** The open document has unsaved changes. */
  dirty: boolean;
  onLogin(session: CloudSession, firstLogin: boolean): Promise<void>;
  onSaveAs(session: CloudSession, name: string): Promise<void>;
  onOpen(opened: OpenedCloudProject): Promise<void>;
  onDelete(id: string): void;
  onClose(): void;
}

interface PendingCloudAction {
  action: 'open' | 'delete-project';
  item: CloudProjectSummary;
}

const TITLES: Record<CloudDialogView, string> = { 'save-as': '另存为云端项目', open: '打开云端项目', projects: '云端项目' };

/** Sign-in, the user's cloud projects, and the cloud Save as form. */
export function CloudDialog({ view, session, current, projectName, dirty, onLogin, onSaveAs, onOpen, onDelete, onClose }: CloudDialogProps) {
  useLanguage();
  const titleId = useId();
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [name, setName] = useState(() => projectName || translate('未命名项目'));
  const [list, setList] = useState<CloudProjectSummary[]>([]);
  const [loading, setLoading] = useState(session !== null && view !== 'save-as');
  const [loaded, setLoaded] = useState(false);
  const [message, setMessage] = useState<CloudNote | null>(null);
  const [pending, setPending] = useState<PendingCloudAction | null>(null);
  const action = useCloudAction();
  const firstField = useRef<HTMLInputElement>(null);
  const nameField = useRef<HTMLInputElement>(null);
  const cancelConfirm = useRef<HTMLButtonElement>(null);
  const listElement = useRef<HTMLUListElement>(null);

  const busy = action.busy || (session !== null && loading);
  const locked = busy || pending !== null;
  const modal = useModalDialog(() => {
    if (!busy) onClose();
  }, session ? (view === 'save-as' ? nameField : listElement) : firstField);

  // The list follows the session and the view; a late reply for an earlier one is dropped.
  useEffect(() => {
    if (!session || view === 'save-as') return;
    let live = true;
    setLoaded(false);
    setLoading(true);
    listCloudProjects(session).then(
      (projects) => {
        if (!live) return;
        setList(projects);
        setLoaded(true);
      },
      (error: unknown) => {
        if (live) setMessage({ text: describeError(error), error: true });
      },
    ).finally(() => {
      if (live) setLoading(false);
    });
    return () => {
      live = false;
    };
  }, [session, view]);

  // Signed in from the Save as view, the form takes over.
  const signedIn = session !== null;
  useEffect(() => {
    if (signedIn && view === 'save-as') nameField.current?.focus();
  }, [signedIn, view]);

  useEffect(() => {
    if (pending) cancelConfirm.current?.focus();
  }, [pending]);

  /** One action at a time; its failure becomes the dialog's error message. */
  const run = (work: () => Promise<void>) => {
    setPending(null);
    return action.run(setMessage, work);
  };

  const signIn = (event: FormEvent) => {
    event.preventDefault();
    const typed = password;
    // The password leaves the field at once and is kept nowhere.
    setPassword('');
    void run(async () => {
      const { firstLogin, ...next } = await cloudLogin(username, typed);
      try {
        await onLogin(next, firstLogin);
      } catch (error) {
        cloudLogout(next).catch(() => undefined);
        throw error;
      }
    });
  };

  const saveAs = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (session && trimmed) void run(() => onSaveAs(session, trimmed));
  };

  const perform = (pendingAction: PendingCloudAction) => {
    if (!session) return;
    const { action, item } = pendingAction;
    if (action === 'open') {
      void run(async () => onOpen(await openCloudProject(session, item.id)));
      return;
    }
    void run(async () => {
      await deleteCloudProject(session, item);
      setList((projects) => projects.filter((project) => project.id !== item.id));
      onDelete(item.id);
      setMessage({ text: translate('已删除「{0}」。', item.name), error: false });
    });
  };

  const refresh = () => {
    if (!session) return;
    void run(async () => {
      setList(await listCloudProjects(session));
      setLoaded(true);
    });
  };

  const classes = session ? 'replace-dialog cloud-dialog cloud-dialog-signed-in' : 'replace-dialog cloud-dialog';
  const title = session ? TITLES[view] : '登录云端';
  return (
    <dialog className={classes} aria-labelledby={titleId} aria-busy={busy} {...modal}>
      <div className="dialog-content">
        <div className="shortcuts-heading">
          <h2 id={titleId}>{translate(title)}</h2>
          <IconButton icon={X} label={translate('关闭云端面板')} disabled={busy} onClick={onClose} />
        </div>
        {message && <CloudMessage note={message} />}
        {session ? (
          <>
            <div className="cloud-account">
              <span className="cloud-account-name">
                <b title={session.user.username}>{session.user.username}</b>
                {session.user.role === 'admin' && <span className="cloud-role">{translate('管理员')}</span>}
              </span>
              <small title={session.server}>{session.server}</small>
            </div>
            {pending && (
              <div className="cloud-confirm" role="group" aria-label={translate('确认操作')}>
                <p>
                  {pending.action === 'open'
                    ? translate('放弃未保存的更改并打开「{0}」？', pending.item.name)
                    : translate('永久删除云端项目「{0}」？', pending.item.name)}
                </p>
                <div className="cloud-item-actions">
                  <button type="button" ref={cancelConfirm} className="outline-button" onClick={() => setPending(null)}>
                    {translate('取消')}
                  </button>
                  <button type="button" className="outline-button save-button" onClick={() => perform(pending)}>
                    {translate('确认')}
                  </button>
                </div>
              </div>
            )}
            {view === 'save-as' ? (
              <form className="cloud-form cloud-section" onSubmit={saveAs}>
                <label>
                  <span>{translate('云端项目名称')}</span>
                  <input ref={nameField} required value={name} disabled={locked} onChange={(event) => setName(event.target.value)} />
                </label>
                <button type="submit" className="outline-button save-button" disabled={locked || name.trim() === ''}>
                  {translate('另存为')}
                </button>
              </form>
            ) : (
              <section className="cloud-section" aria-labelledby={`${titleId}-list`}>
                <div className="cloud-section-heading">
                  <h3 id={`${titleId}-list`}>{translate('我的云端项目')}</h3>
                  <button type="button" className="outline-button" disabled={locked} onClick={refresh}>
                    {translate('刷新')}
                  </button>
                </div>
                {loaded && list.length === 0 ? (
                  <p className="cloud-empty">{translate('还没有云端项目。')}</p>
                ) : (
                  <ul ref={listElement} className="cloud-list" tabIndex={0} aria-labelledby={`${titleId}-list`}>
                    {list.map((item) => (
                      <li key={item.id} className="cloud-item">
                        <div className="cloud-item-text">
                          <span className="cloud-item-name" title={item.name}>
                            {item.name}
                          </span>
                          <small>
                            {current?.id === item.id && translate('当前项目 · ')}
                            {new Date(item.updatedAt * 1000).toLocaleString()}
                          </small>
                        </div>
                        <div className="cloud-item-actions">
                          <button
                            type="button"
                            className="outline-button"
                            disabled={locked}
                            aria-label={translate('打开云端项目 {0}', item.name)}
                            onClick={() => (dirty ? setPending({ action: 'open', item }) : perform({ action: 'open', item }))}
                          >
                            {translate('打开')}
                          </button>
                          {view === 'projects' && (
                            <button
                              type="button"
                              className="outline-button cloud-delete"
                              disabled={locked}
                              aria-label={translate('删除云端项目 {0}', item.name)}
                              onClick={() => setPending({ action: 'delete-project', item })}
                            >
                              {translate('删除')}
                            </button>
                          )}
                        </div>
                      </li>
                    ))}
                  </ul>
                )}
              </section>
            )}
          </>
        ) : (
          <form className="cloud-form" onSubmit={signIn}>
            <label>
              <span>{translate('用户名')}</span>
              <input ref={firstField} required autoComplete="username" value={username} disabled={busy} onChange={(event) => setUsername(event.target.value)} />
            </label>
            <PasswordField label={translate('密码')} required autoComplete="current-password" value={password} disabled={busy} onChange={setPassword} />
            <button type="submit" className="outline-button save-button" disabled={busy}>
              {translate(busy ? '登录中…' : '登录')}
            </button>
          </form>
        )}
      </div>
    </dialog>
  );
}
