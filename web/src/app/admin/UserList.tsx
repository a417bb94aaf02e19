import { memo, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Ban, CircleCheck, Pencil, Shield, Trash2 } from 'lucide-react';
import { isExpired, USER_LIST_START_HEIGHT, USER_ROW_HEIGHT, visibleRows, type CloudUser, type DirectoryClock } from '../../cloud';
import { IconButton } from '../../ui';
import { createDateTimeFormat, translate, useLanguage } from '../../i18n';
import { StorageUsage } from './StorageUsage';

export interface UserListProps {
  /** Already filtered and sorted. */
  users: readonly CloudUser[];
  ownId: string;
  disabled: boolean;
  selected: ReadonlySet<string>;
  label: string;
  clock: DirectoryClock;
  onSelect(id: string, on: boolean): void;
  onEdit(user: CloudUser): void;
  onToggleActive(user: CloudUser): void;
  onAllowlist(user: CloudUser): void;
  onDelete(user: CloudUser): void;
}

interface Formats {
  created: Intl.DateTimeFormat;
  dateTime: Intl.DateTimeFormat;
  number: Intl.NumberFormat;
}

const date = (seconds: number) => new Date(seconds * 1000);

/** One role group's accounts: fixed-height rows, only those in view (and a few around) drawn. */
export function UserList({ users, selected, label, ...rowProps }: UserListProps) {
  const { clock } = rowProps;
  const language = useLanguage();
  const viewport = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(USER_LIST_START_HEIGHT);
  const [scrollTop, setScrollTop] = useState(0);

  useLayoutEffect(() => {
    const element = viewport.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setHeight(element.clientHeight));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const formats = useMemo<Formats>(
    () => ({
      created: createDateTimeFormat(clock.timeZone, { year: 'numeric', month: '2-digit', day: '2-digit' }),
      dateTime: createDateTimeFormat(clock.timeZone, { dateStyle: 'short', timeStyle: 'medium' }),
      number: new Intl.NumberFormat(language),
    }),
    [clock.timeZone, language],
  );

  const { start, end } = visibleRows(users.length, scrollTop, height);
  const rows = [];
  for (let index = start; index < end; index += 1) {
    const user = users[index];
    rows.push(
      <UserRow
        key={user.id}
        {...rowProps}
        user={user}
        index={index}
        count={users.length}
        formats={formats}
        selectedRow={selected.has(user.id)}
        selectionSize={selected.size}
      />,
    );
  }
  return (
    <div className="admin-user-table">
      <div className="admin-user-grid admin-user-heading" aria-hidden="true">
        <span />
        <span>{translate('用户名')}</span>
        <span className="admin-created-cell">{translate('创建日期')}</span>
        <span>{translate('过期时间')}</span>
        <span>{translate('项目上限')}</span>
        <span>{translate('云端项目容量')}</span>
        <span className="admin-actions-heading">{translate('操作')}</span>
      </div>
      <div
        ref={viewport}
        className="admin-user-viewport"
        tabIndex={0}
        role="region"
        aria-label={label}
        onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
      >
        <ul className="admin-user-list" aria-label={label} style={{ height: users.length * USER_ROW_HEIGHT }}>
          {rows}
        </ul>
      </div>
    </div>
  );
}

interface UserRowProps extends Omit<UserListProps, 'users' | 'selected' | 'label'> {
  user: CloudUser;
  index: number;
  count: number;
  formats: Formats;
  selectedRow: boolean;
  selectionSize: number;
}

const UserRow = memo(function UserRow({
  user,
  index,
  count,
  formats,
  selectedRow,
  selectionSize,
  ownId,
  disabled,
  clock,
  onSelect,
  onEdit,
  onToggleActive,
  onAllowlist,
  onDelete,
}: UserRowProps) {
  const name = user.username;
  const own = user.id === ownId;
  const expired = isExpired(user, clock.serverTime);
  const locked = user.active && !expired && user.loginLockedUntil !== null && user.loginLockedUntil > clock.serverTime;
  const created = user.createdAt === null ? translate('未知') : formats.created.format(date(user.createdAt));
  const toggleLabel =
    selectionSize > 0
      ? translate(user.active ? '禁用所选账号（{0}）' : '激活所选账号（{0}）', selectionSize)
      : translate(user.active ? '禁用账号 {0}' : '激活账号 {0}', name);
  return (
    <li
      className={selectedRow ? 'admin-user-grid admin-user-row admin-user-selected' : 'admin-user-grid admin-user-row'}
      style={{ top: index * USER_ROW_HEIGHT, height: USER_ROW_HEIGHT }}
      aria-posinset={index + 1}
      aria-setsize={count}
    >
      <span className="admin-select-cell">
        {!own && (
          <input
            type="checkbox"
            checked={selectedRow}
            disabled={disabled}
            aria-label={translate('选择账号 {0}', name)}
            onChange={(event) => onSelect(user.id, event.target.checked)}
          />
        )}
      </span>
      <span className="admin-name-cell">
        <b title={name}>{name}</b>
        <small className={user.active ? 'admin-state' : 'admin-state admin-state-disabled'}>
          {translate(user.active ? '已激活' : '已禁用')}
          {locked && (
            <span className="admin-badge admin-lock-badge" title={translate('登录锁定至 {0}', formats.dateTime.format(date(user.loginLockedUntil!)))}>
              {translate('临时锁定')}
            </span>
          )}
        </small>
        <small className="admin-created-compact" title={translate('创建日期')}>
          {created}
        </small>
      </span>
      <span className="admin-created-cell">{created}</span>
      <span className={expired ? 'admin-expiry-cell admin-expiry-expired' : 'admin-expiry-cell'}>
        <small className="admin-expiry-compact-label">{translate('过期时间')}</small>
        <span>{user.expiresAt === null ? translate('未知') : formats.dateTime.format(date(user.expiresAt))}</span>
        {expired && <span className="admin-badge admin-expired-badge">{translate('已过期')}</span>}
      </span>
      <span className="admin-limit-cell">
        <small className="admin-limit-compact-label">{translate('项目上限')}</small>
        <span>{user.maxProjects === null ? translate('不限') : formats.number.format(user.maxProjects)}</span>
      </span>
      <StorageUsage user={user} />
      <span className="admin-actions">
        <IconButton icon={Pencil} label={translate('编辑用户 {0}', name)} disabled={disabled} onClick={() => onEdit(user)} />
        {!own && (
          <>
            <IconButton icon={user.active ? Ban : CircleCheck} label={toggleLabel} disabled={disabled} onClick={() => onToggleActive(user)} />
            <IconButton icon={Shield} label={translate('设置账号 {0} 的 IP 白名单', name)} disabled={disabled} onClick={() => onAllowlist(user)} />
            <IconButton
              icon={Trash2}
              className="cloud-delete"
              label={translate('删除用户 {0}', name)}
              disabled={disabled}
              onClick={() => onDelete(user)}
            />
          </>
        )}
      </span>
    </li>
  );
});
