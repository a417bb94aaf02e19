// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CloudUser } from '../../cloud';
import { cleanup, click, query, render } from '../../ui/render.testing';
import { setLanguage } from '../../i18n';
import { StorageUsage } from './StorageUsage';
import { UserList, type UserListProps } from './UserList';

beforeEach(() => setLanguage('en'));
afterEach(() => cleanup());

const NOW = 1_800_000_000;
const user = (n: number, fields: Partial<CloudUser> = {}): CloudUser => ({
  id: `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`,
  username: `user${n}`,
  role: 'user',
  maxProjects: null,
  maxStorageBytes: null,
  active: true,
  createdAt: NOW - 86400,
  loginLockedUntil: null,
  expiresAt: null,
  ...fields,
});

function list(users: CloudUser[], overrides: Partial<UserListProps> = {}) {
  const props: UserListProps = {
    users,
    ownId: users[0].id,
    disabled: false,
    selected: new Set(),
    label: 'Regular users list',
    clock: { serverTime: NOW, timeZone: 'UTC', receivedAt: 0 },
    onSelect: vi.fn(),
    onEdit: vi.fn(),
    onToggleActive: vi.fn(),
    onAllowlist: vi.fn(),
    onDelete: vi.fn(),
    ...overrides,
  };
  render(<UserList {...props} />);
  return props;
}

const drawnNames = () => [...document.querySelectorAll('.admin-user-row b')].map((name) => name.textContent);

describe('the user list', () => {
  it('draws only the rows in view and a few around them, in a list as high as all of them', () => {
    const users = Array.from({ length: 1000 }, (_, n) => user(n));
    list(users);
    expect(query('.admin-user-list').style.height).toBe(`${1000 * 84}px`);
    expect(drawnNames()).toEqual(users.slice(0, 10).map((entry) => entry.username));
    const viewport = query('.admin-user-viewport');
    act(() => {
      viewport.scrollTop = 84 * 995;
      viewport.dispatchEvent(new Event('scroll'));
    });
    expect(drawnNames()).toEqual(users.slice(990).map((entry) => entry.username));
    const last = [...document.querySelectorAll<HTMLElement>('.admin-user-row')].at(-1)!;
    expect([last.style.top, last.getAttribute('aria-posinset'), last.getAttribute('aria-setsize')]).toEqual([`${999 * 84}px`, '1000', '1000']);
  });

  it('offers the own account only its edit button, and others every action', () => {
    const users = [user(1), user(2, { active: false })];
    const props = list(users);
    const [own, other] = document.querySelectorAll('.admin-user-row');
    expect(own.querySelector('input[type="checkbox"]')).toBeNull();
    expect([...own.querySelectorAll('button')].map((button) => button.getAttribute('aria-label'))).toEqual(['Edit user user1']);
    expect([...other.querySelectorAll('button')].map((button) => button.getAttribute('aria-label'))).toEqual([
      'Edit user user2',
      'Activate account user2',
      'Set IP allowlist for account user2',
      'Delete user user2',
    ]);
    click(query('[aria-label="Activate account user2"]'));
    expect(props.onToggleActive).toHaveBeenCalledWith(users[1]);
  });

  it('names the selection on the toggle, and shows expiry, locks and unknown dates', () => {
    const users = [
      user(1),
      user(2, { expiresAt: NOW - 1, createdAt: null }),
      user(3, { loginLockedUntil: NOW + 600 }),
      user(4, { active: false, loginLockedUntil: NOW + 600 }),
    ];
    list(users, { selected: new Set([users[1].id, users[2].id]) });
    const rows = [...document.querySelectorAll('.admin-user-row')];
    expect(rows[2].querySelector('[aria-label^="Disable"]')?.getAttribute('aria-label')).toBe('Disable selected accounts (2)');
    expect(rows[1].classList.contains('admin-user-selected')).toBe(true);
    expect(rows[1].querySelector('.admin-expiry-cell')?.classList.contains('admin-expiry-expired')).toBe(true);
    expect(rows[1].querySelector('.admin-created-cell')?.textContent).toBe('Unknown');
    expect(rows[2].querySelector('.admin-lock-badge')?.getAttribute('title')).toMatch(/^Sign-in locked until /);
    // A disabled account's lock is not shown.
    expect(rows[3].querySelector('.admin-lock-badge')).toBeNull();
  });
});

describe('storage use', () => {
  it.each([
    ['a full bar for a limit of 0 with something stored', { usedStorageBytes: 5000, maxStorageBytes: 0 }, ['1', '1']],
    ['a partial bar', { usedStorageBytes: 1048576, maxStorageBytes: 4 * 1048576 }, ['1048576', '4194304']],
  ])('shows %s', (_case, fields, [value, max]) => {
    render(<StorageUsage user={fields} />);
    const bar = query('[role="progressbar"]');
    expect([bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-valuemax')]).toEqual([value, max]);
  });

  it('says when usage is not reported, and marks no limit without a bar', () => {
    render(<StorageUsage user={{ maxStorageBytes: 1048576 }} />);
    expect(query('.storage-usage-unavailable').textContent).toBe('Storage usage unavailableLimit 1 MiB');
    cleanup();
    render(<StorageUsage user={{ usedStorageBytes: 10485, maxStorageBytes: null }} />);
    expect(query('.storage-usage b').textContent).toBe('10,485 B used');
    expect(query('.storage-usage b').getAttribute('title')).toBe('10,485 B');
    expect(document.querySelector('[role="progressbar"]')).toBeNull();
    query('.storage-usage-unlimited');
  });
});
