import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import type { CloudUser } from './schemas';
import {
  compareUsers,
  directoryRefreshDelay,
  formatStorageBytes,
  shownUsers,
  storageFigures,
  storageLimitText,
  visibleRows,
  type UserSortOrder,
} from './userDirectory';

afterEach(() => setLanguage('zh-CN'));

let serial = 0;
function user(username: string, fields: Partial<CloudUser> = {}): CloudUser {
  serial += 1;
  return {
    id: `00000000-0000-4000-8000-${String(serial).padStart(12, '0')}`,
    username,
    role: 'user',
    maxProjects: null,
    maxStorageBytes: null,
    active: true,
    createdAt: null,
    loginLockedUntil: null,
    expiresAt: null,
    ...fields,
  };
}

const NOW = 1000;
const collator = new Intl.Collator('en', { sensitivity: 'base', numeric: true });

describe('sort orders', () => {
  // Expired (e1 before e2), unexpired (u1 before u2), never expiring (n), no creation date (x).
  const users = [
    user('n', { createdAt: 30 }),
    user('u2', { createdAt: 10, expiresAt: 5000 }),
    user('e2', { createdAt: 20, expiresAt: 1000 }),
    user('x', { expiresAt: 3000 }),
    user('e1', { createdAt: 40, expiresAt: 500 }),
    user('u1', { createdAt: 50, expiresAt: 2000 }),
  ];
  it.each<[UserSortOrder, string]>([
    ['nameAsc', 'e1 e2 n u1 u2 x'],
    ['nameDesc', 'x u2 u1 n e2 e1'],
    ['dateAsc', 'u2 e2 n e1 u1 x'],
    ['dateDesc', 'u1 e1 n e2 u2 x'],
    ['expiryAsc', 'e1 e2 u1 x u2 n'],
    ['expiryDesc', 'u2 x u1 e2 e1 n'],
    ['expiredFirst', 'e1 e2 u1 x u2 n'],
    // Never expiring is unexpired: before the expired accounts, not after them.
    ['unexpiredFirst', 'u1 x u2 n e1 e2'],
  ])('%s', (order, expected) => {
    expect(shownUsers(users, '', order, collator, NOW).map((entry) => entry.username).join(' ')).toBe(expected);
  });

  it('orders names by the collator, numbers numerically, and ties by plain comparison', () => {
    const names = ['user10', 'User2', 'user2', 'Ärger', 'apfel'].map((name) => user(name));
    expect(shownUsers(names, '', 'nameAsc', collator, NOW).map((entry) => entry.username)).toEqual(['apfel', 'Ärger', 'user2', 'User2', 'user10']);
    expect(compareUsers(names[1], names[2], 'nameAsc', collator, NOW)).not.toBe(0);
  });

  it('filters by a trimmed, case-blind part of the name', () => {
    const names = ['Alice', 'malice', 'bob'].map((name) => user(name));
    expect(shownUsers(names, '  LIC ', 'nameAsc', collator, NOW).map((entry) => entry.username)).toEqual(['Alice', 'malice']);
  });
});

describe('drawn rows', () => {
  it.each([
    // count, scroll, height, start, end
    [1000, 0, 420, 0, 10],
    [1000, 84 * 995, 420, 990, 1000],
    [1000, 84 * 500 + 40, 420, 495, 510],
    [3, 0, 420, 0, 3],
    [0, 0, 420, 0, 0],
    // A scroll offset beyond the end (the list just shrank) still draws the last rows.
    [10, 84 * 50, 420, 4, 10],
  ])('%i rows scrolled to %i in %i px draw [%i, %i)', (count, scroll, height, start, end) => {
    expect(visibleRows(count, scroll, height)).toEqual({ start, end });
  });
});

describe('the refresh timer', () => {
  const clock = { serverTime: NOW, timeZone: 'UTC', receivedAt: 5000 };
  it.each([
    ['an expiry 10 s ahead', [user('a', { expiresAt: NOW + 10 })], 5000, 0, 10000],
    ['measured from when the directory arrived', [user('a', { expiresAt: NOW + 10 })], 8000, 0, 7000],
    ['the earliest of expiries and locks', [user('a', { expiresAt: NOW + 60 }), user('b', { loginLockedUntil: NOW + 20 })], 5000, 0, 20000],
    ['at least 50 ms', [user('a', { expiresAt: NOW + 1 })], 9000, 0, 50],
    ['held back after a failed load', [user('a', { expiresAt: NOW + 1 })], 5000, 35000, 30000],
    ['at most the largest timer delay', [user('a', { expiresAt: NOW + 10 ** 8 })], 5000, 0, 2147483647],
  ])('fires for %s', (_case, users, now, holdBack, delay) => {
    expect(directoryRefreshDelay(users, clock, now, holdBack)).toBe(delay);
  });

  it.each([
    ['an expiry already past', [user('a', { expiresAt: NOW - 1 }), user('b', { expiresAt: NOW })]],
    ['a lock of a disabled account', [user('a', { active: false, loginLockedUntil: NOW + 10 })]],
    ['a lock of an expired account', [user('a', { expiresAt: NOW, loginLockedUntil: NOW + 10 })]],
    ['a lock that has ended', [user('a', { loginLockedUntil: NOW })]],
    ['nobody expiring', [user('a')]],
  ])('does not fire for %s', (_case, users) => {
    expect(directoryRefreshDelay(users, clock, 5000, 0)).toBeUndefined();
  });
});

describe('storage display', () => {
  it.each([
    [null, 'Unlimited'],
    [0, '0 MiB'],
    [1, '1 B'],
    [10485, '10,485 B'],
    [10486, '0.01 MiB'],
    [1572864, '1.5 MiB'],
    [1048576 * 1234.567, '1,234.57 MiB'],
  ])('writes %j as %j', (bytes, text) => {
    setLanguage('en');
    expect(formatStorageBytes(bytes)).toBe(text);
  });

  it.each([
    ['no usage reported', { usedStorageBytes: undefined, maxStorageBytes: 10 }, undefined],
    ['no limit', { usedStorageBytes: 5, maxStorageBytes: null }, { used: 5, limit: null, remaining: null }],
    ['within the limit', { usedStorageBytes: 5, maxStorageBytes: 20 }, { used: 5, limit: 20, remaining: 15, bar: { max: 20, value: 5 } }],
    ['over the limit', { usedStorageBytes: 30, maxStorageBytes: 20 }, { used: 30, limit: 20, remaining: 0, bar: { max: 20, value: 20 } }],
    // A limit of 0 with anything stored is a full bar.
    ['over a limit of 0', { usedStorageBytes: 30, maxStorageBytes: 0 }, { used: 30, limit: 0, remaining: 0, bar: { max: 1, value: 1 } }],
    ['nothing under a limit of 0', { usedStorageBytes: 0, maxStorageBytes: 0 }, { used: 0, limit: 0, remaining: 0, bar: { max: 1, value: 0 } }],
  ])('%s', (_case, fields, figures) => {
    expect(storageFigures(fields)).toEqual(figures);
  });

  it.each([
    [null, ''],
    [0, '0'],
    [1048576, '1'],
    [1572864, '1.5'],
    [1, '0.00000095367431640625'],
  ])('fills the form with %j bytes as %j MiB', (bytes, text) => {
    expect(storageLimitText(bytes)).toBe(text);
  });
});
