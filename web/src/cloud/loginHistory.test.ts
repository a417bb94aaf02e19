// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  applyFilterForm,
  convertFormZone,
  DISPLAY_TIME_ZONE_KEY,
  effectiveTimeZone,
  EMPTY_FILTER_FORM,
  INITIAL_QUERY,
  loadDisplayTimeZone,
  loginHistoryParams,
  storeDisplayTimeZone,
  type LoginHistoryFilterForm,
} from './loginHistory';

const utc = (text: string) => Date.parse(`${text}Z`) / 1000;
const form = (from: string, to: string, extra: Partial<LoginHistoryFilterForm> = {}): LoginHistoryFilterForm => ({
  ...EMPTY_FILTER_FORM,
  from: { value: from },
  to: { value: to },
  ...extra,
});

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('applying the filter form', () => {
  it('makes the first page of the filtered history, keeping the page size and the instants', () => {
    const query = { ...INITIAL_QUERY, pageSize: 50 as const, cursors: [null, 90, 40] };
    const outcome = applyFilterForm(form('2026-11-01T01:30', '2026-11-01T01:30', { username: '  ann ', ip: ' ', result: 'locked' }), 'America/New_York', query);
    expect(outcome).toEqual({
      form: expect.objectContaining({
        from: { value: '2026-11-01T01:30', timestamp: utc('2026-11-01T05:30:00') },
        to: { value: '2026-11-01T01:30', timestamp: utc('2026-11-01T06:30:00') },
      }),
      query: { pageSize: 50, cursors: [null], filters: { username: 'ann', result: 'locked', from: utc('2026-11-01T05:30:00'), to: utc('2026-11-01T06:30:00') } },
    });
  });

  it.each([
    ['a time in a daylight-saving gap', form('2026-03-08T02:30', ''), '所选时间在当前时区不存在，请调整时间范围。'],
    ['an end in a gap', form('', '2026-03-08T02:00:00'), '所选时间在当前时区不存在，请调整时间范围。'],
    ['a start after the end', form('2026-01-02T00:00', '2026-01-01T23:59:59'), '开始时间不得晚于结束时间。'],
  ])('refuses %s', (_case, filled, error) => {
    expect(applyFilterForm(filled, 'America/New_York', INITIAL_QUERY)).toEqual({ error });
  });

  it('accepts equal times and a kept timestamp over the text', () => {
    const outcome = applyFilterForm(form('2026-01-01T00:00', '2026-01-01T00:00:00'), 'UTC', INITIAL_QUERY);
    expect(outcome).toMatchObject({ query: { filters: { from: utc('2026-01-01T00:00:00'), to: utc('2026-01-01T00:00:00') } } });
    const kept = applyFilterForm({ ...EMPTY_FILTER_FORM, from: { value: 'whatever', timestamp: 5 } }, 'UTC', INITIAL_QUERY);
    expect(kept).toMatchObject({ query: { filters: { from: 5 } } });
  });

  it('asks for the last cursor as before, and nothing else undefined', () => {
    expect(loginHistoryParams(INITIAL_QUERY)).toEqual({ pageSize: 200, before: undefined });
    expect(loginHistoryParams({ filters: { ip: '10.0.0.1' }, pageSize: 100, cursors: [null, 77] })).toEqual({ ip: '10.0.0.1', pageSize: 100, before: 77 });
  });
});

describe('changing the display zone', () => {
  it('shows the same instants in the new zone', () => {
    const converted = convertFormZone(form('2026-01-15T10:00:00', ''), 'UTC', 'Asia/Tokyo');
    expect(converted.from).toEqual({ value: '2026-01-15T19:00:00', timestamp: utc('2026-01-15T10:00:00') });
    expect(converted.to).toEqual({ value: '' });
  });

  it('keeps a time that does not exist as typed, and converts by the kept instant', () => {
    const gap = convertFormZone(form('2026-03-08T02:30', ''), 'America/New_York', 'UTC');
    expect(gap.from).toEqual({ value: '2026-03-08T02:30' });
    const kept = convertFormZone({ ...EMPTY_FILTER_FORM, to: { value: 'stale', timestamp: utc('2026-11-01T06:30:00') } }, 'UTC', 'America/New_York');
    expect(kept.to).toEqual({ value: '2026-11-01T01:30:00', timestamp: utc('2026-11-01T06:30:00') });
  });
});

describe('the display zone', () => {
  it.each([
    ['Asia/Tokyo', 'Asia/Tokyo'],
    ['Europe/Paris', 'Europe/Paris'],
    ['Mars/Olympus', ''],
    ['', ''],
  ])('reads a stored %j as %j', (stored, zone) => {
    localStorage.setItem(DISPLAY_TIME_ZONE_KEY, stored);
    expect(loadDisplayTimeZone()).toBe(zone);
  });

  it('removes the key for the server zone and survives a storage that fails', () => {
    storeDisplayTimeZone('UTC');
    expect(localStorage.getItem(DISPLAY_TIME_ZONE_KEY)).toBe('UTC');
    storeDisplayTimeZone('');
    expect(localStorage.getItem(DISPLAY_TIME_ZONE_KEY)).toBeNull();
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(() => storeDisplayTimeZone('UTC')).not.toThrow();
    expect(loadDisplayTimeZone()).toBe('');
  });

  it.each([
    ['', undefined, 'UTC'],
    ['', 'Asia/Shanghai', 'Asia/Shanghai'],
    ['Asia/Tokyo', 'Asia/Shanghai', 'Asia/Tokyo'],
    ['', 'Not/AZone', 'UTC'],
  ])('shows times in the chosen %j, else the server %j', (display, server, zone) => {
    expect(effectiveTimeZone(display, server)).toBe(zone);
  });
});
