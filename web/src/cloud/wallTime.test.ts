import { describe, expect, it } from 'vitest';
import { epochToZonedText, parseUtcWallTime, zonedTextToEpoch } from './wallTime';

const utc = (text: string) => Date.parse(`${text}Z`) / 1000;

describe('zonedTextToEpoch', () => {
  it.each([
    // text, zone, from, to
    ['2026-01-01T10:00', 'Asia/Shanghai', '2026-01-01T02:00:00', '2026-01-01T02:00:00'],
    ['2026-01-01T10:00:30', 'UTC', '2026-01-01T10:00:30', '2026-01-01T10:00:30'],
    // A repeated hour when daylight saving ends covers both instants.
    ['2026-11-01T01:30', 'America/New_York', '2026-11-01T05:30:00', '2026-11-01T06:30:00'],
    ['2026-10-25T01:15:00', 'Europe/London', '2026-10-25T00:15:00', '2026-10-25T01:15:00'],
    // Just outside the repeat there is one instant.
    ['2026-11-01T02:00', 'America/New_York', '2026-11-01T07:00:00', '2026-11-01T07:00:00'],
    // Half-hour and large offsets are found by the probes.
    ['2026-07-01T00:00', 'Pacific/Kiritimati', '2026-06-30T10:00:00', '2026-06-30T10:00:00'],
    ['2026-07-01T00:00', 'Asia/Kolkata', '2026-06-30T18:30:00', '2026-06-30T18:30:00'],
  ])('reads %s in %s', (text, zone, from, to) => {
    expect(zonedTextToEpoch(text, zone, 'from')).toBe(utc(from));
    expect(zonedTextToEpoch(text, zone, 'to')).toBe(utc(to));
  });

  it.each([
    ['a daylight-saving gap', '2026-03-08T02:30', 'America/New_York'],
    ['the London gap', '2026-03-29T01:30:00', 'Europe/London'],
    ['a day that does not exist', '2026-02-30T10:00', 'UTC'],
    ['an hour past 23', '2026-01-01T24:00:00', 'UTC'],
    ['another form', '2026-01-01 10:00:00', 'UTC'],
    ['an empty text', '', 'UTC'],
  ])('gives nothing for %s', (_case, text, zone) => {
    expect(zonedTextToEpoch(text, zone, 'from')).toBeUndefined();
    expect(zonedTextToEpoch(text, zone, 'to')).toBeUndefined();
  });
});

describe('wall time texts', () => {
  it.each([
    [utc('2026-01-15T10:00:00'), 'Asia/Tokyo', '2026-01-15T19:00:00'],
    [utc('2026-11-01T05:30:00'), 'America/New_York', '2026-11-01T01:30:00'],
    [utc('2026-11-01T06:30:00'), 'America/New_York', '2026-11-01T01:30:00'],
    [0, 'UTC', '1970-01-01T00:00:00'],
    [253402300799, 'UTC', '9999-12-31T23:59:59'],
    // A zone the platform does not know reads as UTC.
    [0, 'Mars/Olympus', '1970-01-01T00:00:00'],
  ])('shows %i in %s as %s, and reads it back', (seconds, zone, text) => {
    expect(epochToZonedText(seconds, zone)).toBe(text);
    // A repeated wall time reads back as a range that holds the instant.
    expect(zonedTextToEpoch(text, zone, 'from')).toBeLessThanOrEqual(seconds);
    expect(zonedTextToEpoch(text, zone, 'to')).toBeGreaterThanOrEqual(seconds);
  });

  it.each([
    ['2026-01-01T10:00:00', utc('2026-01-01T10:00:00')],
    ['2024-02-29T00:00:00', utc('2024-02-29T00:00:00')],
    ['2025-02-29T00:00:00', undefined],
    ['2026-1-01T10:00:00', undefined],
    ['2026-01-01T10:00', undefined],
    ['+012026-01-01T10:00:00', undefined],
  ])('parses %s as a UTC wall time', (text, seconds) => {
    expect(parseUtcWallTime(text)).toBe(seconds);
  });
});
