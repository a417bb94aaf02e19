import type { Ref } from 'react';
import { ChevronDown, Cloud, LogOut, Settings } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { ContextMenu, IconButton, type ContextMenuItem } from '../../ui';
import { useAnchoredMenu } from './useAnchoredMenu';
import './header.css';

/** The part of a cloud session the button shows. */
export interface AccountSession {
  user: { username: string };
}

export interface AccountButtonProps {
  session: AccountSession | null | undefined;
  /** A file operation runs. */
  disabled: boolean;
  /** The editor gives the focus back to the button through it. */
  buttonRef?: Ref<HTMLButtonElement>;
  onProjects(): void;
  onManage(): void;
  onLogout(): void;
}

export function AccountButton({ session, disabled, buttonRef, onProjects, onManage, onLogout }: AccountButtonProps) {
  useLanguage();
  const signedIn = Boolean(session);
  const menu = useAnchoredMenu(signedIn && !disabled);

  if (!session) {
    return (
      <IconButton
        ref={buttonRef}
        icon={Cloud}
        label={translate('登录云端')}
        className="cloud-account-button"
        disabled={disabled}
        aria-haspopup="dialog"
        onClick={onProjects}
      >
        <span className="header-button-text">{translate('登录')}</span>
      </IconButton>
    );
  }

  const username = session.user.username;
  const items: ContextMenuItem[] = [
    { id: 'manage', label: translate('管理'), icon: <Settings size={16} aria-hidden="true" />, run: onManage },
    { id: 'projects', label: translate('云端项目'), icon: <Cloud size={16} aria-hidden="true" />, run: onProjects },
    { id: 'logout', label: translate('退出'), icon: <LogOut size={16} aria-hidden="true" />, run: onLogout },
  ];
  return (
    <>
      <IconButton
        ref={buttonRef}
        icon={Cloud}
        label={username}
        className="cloud-account-button signed-in"
        disabled={disabled}
        aria-haspopup="menu"
        aria-expanded={menu.anchor !== null}
        onClick={menu.onTriggerClick}
        onKeyDown={menu.onTriggerKeyDown}
      >
        <span className="account-name">{username}</span>
        <ChevronDown size={13} aria-hidden="true" />
      </IconButton>
      {menu.anchor && <ContextMenu anchor={menu.anchor} label={translate('账号菜单')} items={items} onClose={menu.close} />}
    </>
  );
}
