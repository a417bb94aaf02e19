import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  TELEMETRY_ATTRIBUTES,
  TELEMETRY_EVENT_NAMES,
  TELEMETRY_FEATURES,
  TELEMETRY_OPERATIONS,
  eventSize,
  isEssentialEvent,
  isEventId,
  randomUuid,
  sanitizeAttributes,
} from './vocabulary';

describe('sanitizeAttributes', () => {
  it.each([
    [{ count: '3' }, {}],
    [{ count: true }, {}],
    [{ count: 5e12 }, { count: 1e12 }],
    [{ sample_rate: 2 }, { sample_rate: 1 }],
    [{ sample_rate: 0.1 }, { sample_rate: 0.1 }],
    [{ duration_ms: -1 }, {}],
    [{ duration_ms: NaN }, {}],
    [{ duration_ms: Infinity }, {}],
    [{ duration_ms: 0 }, { duration_ms: 0 }],
    [{ os_version: '10.0.19045' }, { os_version: '10.0.19045' }],
    [{ os_version: '1.2.3.4' }, { os_version: '1.2.3.4' }],
    [{ os_version: '1.2.3.4.5' }, {}],
    [{ os_version: '1.2a' }, {}],
    [{ os_version: '.1' }, {}],
    [{ os_version: '1.' }, {}],
    [{ os_version: '1..2' }, {}],
    [{ os_version: `${'1'.repeat(31)}.1` }, {}],
    [{ os_version: `${'1'.repeat(30)}.1` }, { os_version: `${'1'.repeat(30)}.1` }],
    [{ code: 'X' }, { code: 'X' }],
    [{ code: 'x' }, {}],
    [{ code: 'A-B' }, {}],
    [{ code: '1A' }, {}],
    [{ code: '_A' }, {}],
    [{ code: 'A'.repeat(48) }, { code: 'A'.repeat(48) }],
    [{ code: 'A'.repeat(49) }, {}],
    [{ feature: 'Search' }, {}],
    [{ feature: 'search ' }, {}],
    [{ feature: 'search' }, { feature: 'search' }],
    [{ foo: 1, count: 2 }, { count: 2 }],
    [{}, {}],
    [{ route: '/api/projects/{id}', runtime: 'native' }, { route: '/api/projects/{id}', runtime: 'native' }],
    [{ toString: 'x', constructor: 1 }, {}],
  ])('%j gives %j', (input, expected) => {
    expect(sanitizeAttributes(input)).toStrictEqual(expected);
  });

  it('keeps the input order and always answers a new object', () => {
    const input = { outcome: 'success', count: 1, mode: 'remote' };
    const result = sanitizeAttributes(input);
    expect(Object.keys(result)).toEqual(['outcome', 'count']);
    const clean = { count: 1 };
    expect(sanitizeAttributes(clean)).not.toBe(clean);
  });

  it('holds the whole shared vocabulary', () => {
    expect(TELEMETRY_EVENT_NAMES).toHaveLength(10);
    expect(Object.keys(TELEMETRY_ATTRIBUTES)).toHaveLength(28);
    expect(TELEMETRY_FEATURES).toHaveLength(27);
    expect(TELEMETRY_OPERATIONS).toHaveLength(18);
    expect(TELEMETRY_EVENT_NAMES.filter(isEssentialEvent)).toEqual(['app.active', 'error']);
  });
});

describe('ids', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['-'.repeat(36), true],
    ['0a9c3b4e-1111-4222-8333-444455556666', true],
    ['0A9C3B4E-1111-4222-8333-444455556666', false],
    ['0a9c3b4e-1111-4222-8333-44445555666', false],
    ['0a9c3b4e-1111-4222-8333-4444555566660', false],
    [42, false],
    [null, false],
  ])('isEventId(%j) is %s', (value, expected) => {
    expect(isEventId(value)).toBe(expected);
  });

  it('makes version-4 ids, also without the platform generator', () => {
    const check = (id: string) => {
      expect(isEventId(id)).toBe(true);
      expect(id[14]).toBe('4');
      expect('89ab').toContain(id[19]);
      expect(id.split('-').map((group) => group.length)).toEqual([8, 4, 4, 4, 12]);
    };
    check(randomUuid());
    vi.stubGlobal('crypto', { getRandomValues: (bytes: Uint8Array) => bytes.fill(0xff) });
    const fallback = randomUuid();
    check(fallback);
    expect(fallback).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
  });
});

describe('eventSize', () => {
  it('counts UTF-8 bytes of the compact JSON text', () => {
    expect(eventSize({ a: 'é' })).toBe(10);
    expect(eventSize({ a: '😀' })).toBe(12);
    expect(eventSize({ a: '"\n' })).toBe(12);
    expect(eventSize({ n: 1e12, r: 0.1 })).toBe('{"n":1000000000000,"r":0.1}'.length);
    expect(eventSize({ events: [] })).toBe(13);
  });
});
