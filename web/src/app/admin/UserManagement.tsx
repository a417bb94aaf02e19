import { useMemo } from 'react';
import { ClipboardPaste, RefreshCw, Search, Shield, UserPlus } from 'lucide-react';
import { shownUsers, USER_SORT_ORDERS, type CloudUser, type DirectoryClock, type UserSortOrder } from '../../cloud';
import { IconButton } from '../../ui';
import { translate, useLanguage } from '../../i18n';
import { UserList, type UserListProps } from './UserList';

export interface UserManagementProps {
  users: readonly CloudUser[];
  clock: DirectoryClock | null;
  loading: boolean;
  busy: boolean;
  ownId: string;
  search: string;
  sort: UserSortOrder;
  selected: ReadonlySet<string>;
  onSearch(text: string): void;
  onSort(order: UserSortOrder): void;
  onRefresh(): void;
  onAdd(): void;
  onImport(): void;
  onBatchAllowlist(): void;
  onClearSelection(): void;
  rowActions: Pick<UserListProps, 'onSelect' | 'onEdit' | 'onToggleActive' | 'onAllowlist' | 'onDelete'>;
}

const ROLE_GROUPS = [
  { role: 'admin', heading: '管理员', label: '管理员列表' },
  { role: 'user', heading: '普通用户', label: '普通用户列表' },
] as const;

/** The administrator's accounts: search, order, the two role groups and the selection. */
export function UserManagement(props: UserManagementProps) {
  const language = useLanguage();
  const { users, clock, loading, busy, search, sort, selected } = props;
  const collator = useMemo(() => new Intl.Collator(language, { sensitivity: 'base', numeric: true }), [language]);
  const shown = useMemo(
    () => shownUsers(users, search, sort, collator, clock?.serverTime ?? 0),
    [users, search, sort, collator, clock],
  );
  const toolbarDisabled = loading || busy;
  return (
    <section className="admin-content" aria-busy={loading} aria-labelledby="admin-users-title">
      <h2 id="admin-users-title">{translate('用户管理')}</h2>
      <div className="admin-toolbar">
        <label className="admin-search">
          <Search size={16} aria-hidden="true" />
          <input
            type="search"
            aria-label={translate('搜索用户名')}
            placeholder={translate('搜索用户名')}
            value={search}
            onChange={(event) => props.onSearch(event.target.value)}
          />
        </label>
        <select className="admin-sort" aria-label={translate('排序方式')} value={sort} onChange={(event) => props.onSort(event.target.value as UserSortOrder)}>
          {USER_SORT_ORDERS.map((order) => (
            <option key={order.key} value={order.key}>
              {translate(order.label)}
            </option>
          ))}
        </select>
        <span className="admin-count">{loading ? translate('正在读取用户…') : translate('{0} 个用户', shown.length)}</span>
        <div className="admin-toolbar-actions">
          <IconButton icon={RefreshCw} label={translate('刷新')} disabled={toolbarDisabled} onClick={props.onRefresh} />
          <IconButton icon={UserPlus} label={translate('添加用户')} className="admin-text-button" disabled={toolbarDisabled} onClick={props.onAdd}>
            <span>{translate('添加用户')}</span>
          </IconButton>
          <IconButton
            icon={ClipboardPaste}
            label={translate('批量添加用户')}
            className="admin-text-button save-button"
            disabled={toolbarDisabled}
            onClick={props.onImport}
          >
            <span>{translate('批量添加用户')}</span>
          </IconButton>
        </div>
      </div>
      {!loading && shown.length === 0 && <p className="admin-empty">{translate('没有匹配的用户。')}</p>}
      {clock &&
        ROLE_GROUPS.map(({ role, heading, label }) => {
          const members = shown.filter((user) => user.role === role);
          if (members.length === 0) return null;
          return (
            <div key={role} className={`admin-user-group admin-user-group-${role}`}>
              <h3>{translate(heading)}</h3>
              <UserList
                // A new search or order starts again at the top.
                key={`${sort}\n${search}`}
                users={members}
                ownId={props.ownId}
                disabled={busy}
                selected={selected}
                label={translate(label)}
                clock={clock}
                {...props.rowActions}
              />
            </div>
          );
        })}
      {selected.size > 0 && (
        <div className="admin-selection">
          <span aria-live="polite">{translate('已选 {0} 个账号', selected.size)}</span>
          <button type="button" className="outline-button" disabled={busy} onClick={props.onBatchAllowlist}>
            <Shield size={15} aria-hidden="true" />
            {translate('批量设置 IP 白名单')}
          </button>
          <button type="button" className="outline-button" disabled={busy} onClick={props.onClearSelection}>
            {translate('清空选择')}
          </button>
        </div>
      )}
    </section>
  );
}
