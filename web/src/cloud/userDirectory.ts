// The administrator's list of accounts: sort orders, the expiry test, which
// rows a scrolled list draws, when the directory must be reloaded, and how
// storage use is shown. Pure rules; the management page keeps the state.
import { currentLanguage, translate } from '../i18n';
import { BYTES_PER_MIB } from './quotas';
import type { CloudUser } from './schemas';

export const USER_SORT_ORDERS = [
  { key: 'nameAsc', label: '名称（升序）' },
  { key: 'nameDesc', label: '名称（降序）' },
  { key: 'dateDesc', label: '创建日期（最新优先）' },
  { key: 'dateAsc', label: '创建日期（最早优先）' },
  { key: 'expiredFirst', label: '已过期优先' },
  { key: 'unexpiredFirst', label: '未过期优先' },
  { key: 'expiryAsc', label: '过期时间（从早到晚）' },
  { key: 'expiryDesc', label: '过期时间（从晚到早）' },
] as const;

export type UserSortOrder = (typeof USER_SORT_ORDERS)[number]['key'];

/** The server's clock and zone as of the last directory, and when it arrived (performance clock, ms). */
export interface DirectoryClock {
  serverTime: number;
  timeZone: string;
  receivedAt: number;
}

export function isExpired(user: Pick<CloudUser, 'expiresAt'>, serverTime: number): boolean {
  return user.expiresAt !== null && user.expiresAt <= serverTime;
}

/** Equal: 0; a missing value after a present one; otherwise by value. */
function compareNullable(x: number | null, y: number | null, descending: boolean): number {
  if (x === y) return 0;
  if (x === null) return 1;
  if (y === null) return -1;
  return descending ? y - x : x - y;
}

export function compareUsers(a: CloudUser, b: CloudUser, order: UserSortOrder, collator: Intl.Collator, serverTime: number): number {
  // Names are compared only where they decide: the collation is the costly part.
  const byName = () => collator.compare(a.username, b.username) || a.username.localeCompare(b.username);
  if (order === 'nameAsc') return byName();
  if (order === 'nameDesc') return -byName();
  if (order === 'dateAsc' || order === 'dateDesc') return compareNullable(a.createdAt, b.createdAt, order === 'dateDesc') || byName();
  const byExpiry = () => compareNullable(a.expiresAt, b.expiresAt, order === 'expiryDesc') || byName();
  if (order === 'expiryAsc' || order === 'expiryDesc') return byExpiry();
  // The expired state decides first for every pair, those that never expire
  // included: they are unexpired, so "unexpired first" puts them before the
  // expired ones.
  const expiredFirst = Number(isExpired(b, serverTime)) - Number(isExpired(a, serverTime));
  return (order === 'expiredFirst' ? expiredFirst : -expiredFirst) || byExpiry();
}

/** The accounts whose name holds the search text, in the chosen order. */
export function shownUsers(users: readonly CloudUser[], search: string, order: UserSortOrder, collator: Intl.Collator, serverTime: number): CloudUser[] {
  const needle = search.trim().toLowerCase();
  return users
    .filter((user) => user.username.toLowerCase().includes(needle))
    .sort((a, b) => compareUsers(a, b, order, collator, serverTime));
}

export const USER_ROW_HEIGHT = 84;
export const USER_ROW_OVERSCAN = 5;
/** The list's height before it is first measured. */
export const USER_LIST_START_HEIGHT = 420;

/** The rows a list of `count` rows draws at a scroll offset and height: [start, end). */
export function visibleRows(count: number, scrollTop: number, height: number): { start: number; end: number } {
  const first = Math.min(Math.floor(scrollTop / USER_ROW_HEIGHT), Math.max(0, count - 1));
  return {
    start: Math.max(0, first - USER_ROW_OVERSCAN),
    end: Math.min(count, first + Math.ceil(height / USER_ROW_HEIGHT) + USER_ROW_OVERSCAN),
  };
}

export const MAX_TIMER_DELAY = 2147483647;
export const MIN_TIMER_DELAY = 50;
/** How long a failed directory load holds the refresh timer back. */
export const DIRECTORY_HOLD_BACK_MS = 30000;

/**
 * Milliseconds until the directory must be reloaded because an expiry or a
 * sign-in lock falls due, or undefined when none lies ahead. `now` and
 * `holdBack` are performance-clock times.
 */
export function directoryRefreshDelay(users: readonly CloudUser[], clock: DirectoryClock, now: number, holdBack: number): number | undefined {
  const t = clock.serverTime;
  let next = Infinity;
  for (const user of users) {
    if (user.expiresAt !== null && user.expiresAt > t) next = Math.min(next, user.expiresAt);
    if (user.active && !isExpired(user, t) && user.loginLockedUntil !== null && user.loginLockedUntil > t) {
      next = Math.min(next, user.loginLockedUntil);
    }
  }
  if (next === Infinity) return undefined;
  const delay = (next - t) * 1000 - (now - clock.receivedAt);
  return Math.min(Math.max(MIN_TIMER_DELAY, delay, holdBack - now), MAX_TIMER_DELAY);
}

/** A byte count for people: "不限" for none, bytes below a hundredth of a MiB, else MiB with two decimals at most. */
export function formatStorageBytes(bytes: number | null): string {
  if (bytes === null) return translate('不限');
  const language = currentLanguage();
  if (bytes > 0 && bytes < BYTES_PER_MIB / 100) return `${new Intl.NumberFormat(language).format(bytes)} B`;
  return `${new Intl.NumberFormat(language, { maximumFractionDigits: 2 }).format(bytes / BYTES_PER_MIB)} MiB`;
}

/** An exact byte count, for tooltips. */
export function exactBytes(bytes: number): string {
  return `${new Intl.NumberFormat(currentLanguage()).format(bytes)} B`;
}

export interface StorageFigures {
  used: number;
  limit: number | null;
  /** Null without a limit. */
  remaining: number | null;
  /** The progress bar, present with a limit. */
  bar?: { max: number; value: number };
}

/** The storage use of an account, or undefined when the server does not report it. */
export function storageFigures(user: Pick<CloudUser, 'usedStorageBytes' | 'maxStorageBytes'>): StorageFigures | undefined {
  const used = user.usedStorageBytes;
  if (used === undefined) return undefined;
  const limit = user.maxStorageBytes;
  if (limit === null) return { used, limit, remaining: null };
  const max = Math.max(1, limit);
  // A limit of 0 with anything stored is full, not empty.
  const value = limit === 0 ? (used > 0 ? max : 0) : Math.min(used, limit);
  return { used, limit, remaining: Math.max(0, limit - used), bar: { max, value } };
}

/** A storage limit as MiB for the form: up to 20 decimals, without trailing zeros; empty for no limit. */
export function storageLimitText(bytes: number | null): string {
  if (bytes === null) return '';
  const text = (bytes / BYTES_PER_MIB).toFixed(20);
  return text.replace(/0+$/, '').replace(/\.$/, '');
}
