// The sign-in history's query, filter form and display time zone: pure rules,
// so the view only keeps state and draws.
import { createDateTimeFormat } from '../i18n';
import type { LoginHistoryParams } from './admin';
import type { LoginResult } from './schemas';
import { epochToZonedText, zonedTextToEpoch } from './wallTime';

/** The result labels, in the order of the result filter. */
export const LOGIN_RESULT_LABELS: Readonly<Record<LoginResult, string>> = Object.freeze({
  success: '登录成功',
  invalid_credentials: '凭据错误',
  disabled: '账号已禁用',
  locked: '账号临时锁定',
  expired: '账号已过期',
});

export const LOGIN_HISTORY_PAGE_SIZES = [50, 100, 200] as const;
export type LoginHistoryPageSize = (typeof LOGIN_HISTORY_PAGE_SIZES)[number];

export const FEATURED_TIME_ZONES: readonly string[] = [
  'UTC',
  'Asia/Shanghai',
  'Asia/Tokyo',
  'America/New_York',
  'America/Los_Angeles',
  'Europe/London',
];

function supportedTimeZones(): string[] {
  const intl = Intl as { supportedValuesOf?: (key: string) => string[] };
  try {
    return intl.supportedValuesOf?.('timeZone') ?? [];
  } catch {
    return [];
  }
}

let otherZones: readonly string[] | undefined;

/** Every zone the platform supports besides the featured ones, in the platform's order; listed when first asked. */
export function otherTimeZones(): readonly string[] {
  otherZones ??= supportedTimeZones().filter((zone) => !FEATURED_TIME_ZONES.includes(zone));
  return otherZones;
}

export const DISPLAY_TIME_ZONE_KEY = 'kelvaris.loginHistory.timeZone';

/** The remembered display zone, or the empty text for the server's zone. */
export function loadDisplayTimeZone(): string {
  try {
    const stored = localStorage.getItem(DISPLAY_TIME_ZONE_KEY) ?? '';
    return stored !== '' && (FEATURED_TIME_ZONES.includes(stored) || otherTimeZones().includes(stored)) ? stored : '';
  } catch {
    return '';
  }
}

/** Remembers the choice; the server's zone (the empty text) removes the key. Failures are ignored. */
export function storeDisplayTimeZone(zone: string): void {
  try {
    if (zone) localStorage.setItem(DISPLAY_TIME_ZONE_KEY, zone);
    else localStorage.removeItem(DISPLAY_TIME_ZONE_KEY);
  } catch {
    // Not remembered; the choice still holds while the view is shown.
  }
}

/** The zone every time is shown and typed in: the chosen one, else the server's, else UTC. */
export function effectiveTimeZone(displayZone: string, serverZone: string | undefined): string {
  return createDateTimeFormat(displayZone || serverZone || 'UTC').resolvedOptions().timeZone;
}

export interface LoginHistoryFilters {
  username?: string;
  ip?: string;
  result?: LoginResult;
  from?: number;
  to?: number;
}

export interface LoginHistoryQuery {
  filters: LoginHistoryFilters;
  pageSize: LoginHistoryPageSize;
  /** The empty cursor (null, no `before`) first, then the `nextBefore` of each page passed. */
  cursors: readonly (number | null)[];
}

export const INITIAL_QUERY: LoginHistoryQuery = Object.freeze({ filters: {}, pageSize: 200, cursors: [null] });

export interface TimeField {
  /** The text of a local date-time input; empty when unset. */
  value: string;
  /** The instant the value stands for, kept after a conversion. */
  timestamp?: number;
}

export interface LoginHistoryFilterForm {
  username: string;
  ip: string;
  result: LoginResult | '';
  from: TimeField;
  to: TimeField;
}

export const EMPTY_FILTER_FORM: LoginHistoryFilterForm = Object.freeze({
  username: '',
  ip: '',
  result: '',
  from: { value: '' },
  to: { value: '' },
});

export const NO_SUCH_TIME_MESSAGE = '所选时间在当前时区不存在，请调整时间范围。';
export const FROM_AFTER_TO_MESSAGE = '开始时间不得晚于结束时间。';

/** The request of a query: its filters, page size and the last cursor as `before`. */
export function loginHistoryParams(query: LoginHistoryQuery): LoginHistoryParams {
  const before = query.cursors.at(-1) ?? undefined;
  return { ...query.filters, pageSize: query.pageSize, before };
}

/** The instant of a time field in the zone; undefined for an empty field, null for a time that does not exist. */
function fieldInstant(field: TimeField, zone: string, mode: 'from' | 'to'): number | null | undefined {
  if (field.timestamp !== undefined) return field.timestamp;
  if (field.value === '') return undefined;
  return zonedTextToEpoch(field.value, zone, mode) ?? null;
}

export type FilterOutcome = { error: string } | { form: LoginHistoryFilterForm; query: LoginHistoryQuery };

/** Submitting the filter form: the first page of the filtered history, or why not. */
export function applyFilterForm(form: LoginHistoryFilterForm, zone: string, query: LoginHistoryQuery): FilterOutcome {
  const from = fieldInstant(form.from, zone, 'from');
  const to = fieldInstant(form.to, zone, 'to');
  if (from === null || to === null) return { error: NO_SUCH_TIME_MESSAGE };
  if (from !== undefined && to !== undefined && from > to) return { error: FROM_AFTER_TO_MESSAGE };
  const filters: LoginHistoryFilters = {};
  const username = form.username.trim();
  const ip = form.ip.trim();
  if (username) filters.username = username;
  if (ip) filters.ip = ip;
  if (form.result) filters.result = form.result;
  if (from !== undefined) filters.from = from;
  if (to !== undefined) filters.to = to;
  const keep = (field: TimeField, instant: number | undefined): TimeField =>
    instant === undefined ? field : { value: field.value, timestamp: instant };
  return {
    form: { ...form, from: keep(form.from, from), to: keep(form.to, to) },
    query: { filters, pageSize: query.pageSize, cursors: [null] },
  };
}

/** The time fields shown in another zone, standing for the same instants; a time that does not exist stays as typed. */
export function convertFormZone(form: LoginHistoryFilterForm, oldZone: string, newZone: string): LoginHistoryFilterForm {
  const convert = (field: TimeField, mode: 'from' | 'to'): TimeField => {
    const instant = fieldInstant(field, oldZone, mode);
    if (instant === undefined || instant === null) return field;
    return { value: epochToZonedText(instant, newZone), timestamp: instant };
  };
  return { ...form, from: convert(form.from, 'from'), to: convert(form.to, 'to') };
}
