// Wall times in a named time zone, as the text of a local date-time input
// (YYYY-MM-DDTHH:MM:SS), and the instants (whole seconds) they stand for.
// Independent of the interface language and of the platform's own zone.

const formatters = new Map<string, Intl.DateTimeFormat>();

const WALL_TIME_OPTIONS: Intl.DateTimeFormatOptions = {
  calendar: 'iso8601',
  numberingSystem: 'latn',
  hourCycle: 'h23',
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
};

/** A formatter of wall times in the zone; a zone the platform does not know reads as UTC. */
export function wallTimeFormatter(zone: string): Intl.DateTimeFormat {
  let formatter = formatters.get(zone);
  if (!formatter) {
    try {
      formatter = new Intl.DateTimeFormat('en-GB', { ...WALL_TIME_OPTIONS, timeZone: zone });
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
      formatter = new Intl.DateTimeFormat('en-GB', { ...WALL_TIME_OPTIONS, timeZone: 'UTC' });
    }
    formatters.set(zone, formatter);
  }
  return formatter;
}

export function formatWallTime(seconds: number, formatter: Intl.DateTimeFormat): string {
  const parts: Record<string, string> = {};
  for (const part of formatter.formatToParts(new Date(seconds * 1000))) parts[part.type] = part.value;
  const year = (parts.year ?? '').padStart(4, '0');
  return `${year}-${parts.month}-${parts.day}T${parts.hour}:${parts.minute}:${parts.second}`;
}

/** Reads YYYY-MM-DDTHH:MM:SS as a UTC time; only real dates and times of the years 0000 to 9999 count. */
export function parseUtcWallTime(text: string): number | undefined {
  const ms = Date.parse(`${text}Z`);
  if (Number.isNaN(ms)) return undefined;
  const date = new Date(ms);
  if (Number.isNaN(date.getTime()) || date.toISOString().slice(0, 19) !== text) return undefined;
  return ms / 1000;
}

export function epochToZonedText(seconds: number, zone: string): string {
  return formatWallTime(seconds, wallTimeFormatter(zone));
}

/** Probes around the text for the zone's offsets: wider than any offset, and both sides of a change. */
const PROBE_HOURS = [-36, -24, -12, 0, 12, 24, 36];

/**
 * The instant a wall time in the zone stands for; nothing when that wall time
 * does not exist there (a daylight-saving gap). A wall time that occurs twice
 * (a daylight-saving repeat) gives its first instant for "from" and its last
 * for "to", so a range covers the whole repeat.
 */
export function zonedTextToEpoch(text: string, zone: string, mode: 'from' | 'to'): number | undefined {
  const full = text.length === 16 ? `${text}:00` : text;
  const seconds = parseUtcWallTime(full);
  if (seconds === undefined) return undefined;
  const formatter = wallTimeFormatter(zone);
  const candidates: number[] = [];
  for (const hours of PROBE_HOURS) {
    const probe = seconds + hours * 3600;
    const wall = parseUtcWallTime(formatWallTime(probe, formatter));
    if (wall === undefined) continue;
    const candidate = seconds - (wall - probe);
    if (formatWallTime(candidate, formatter) === full) candidates.push(candidate);
  }
  if (candidates.length === 0) return undefined;
  return mode === 'from' ? Math.min(...candidates) : Math.max(...candidates);
}
