// The closed vocabulary of usage telemetry: event names, the attribute
// whitelist with the values each key may carry, and the small helpers every
// part of the subsystem shares. Pure; nothing here throws.

export const APP_VERSION = '0.1.0';
/** Size bound of the queue in bytes; trimming brings it 2048 bytes below this. */
export const TELEMETRY_STORE_LIMIT = 5 * 1024 * 1024;
/** Queued events older than this are dropped. */
export const TELEMETRY_MAX_AGE = 7 * 86_400_000;

export type TelemetrySource = 'desktop' | 'web' | 'cli';

export interface TelemetryEvent {
  schema_version: 1;
  event_id: string;
  occurred_at: number;
  installation_id: string;
  session_id: string;
  source: TelemetrySource;
  app_version: string;
  name: string;
  attributes: Record<string, unknown>;
}

export const TELEMETRY_EVENT_NAMES: readonly string[] = Object.freeze([
  'app.active',
  'app.start',
  'usage.summary',
  'feature.summary',
  'operation',
  'error',
  'performance',
  'server.request',
  'server.database',
  'telemetry.dropped',
]);

export const TELEMETRY_FEATURES: readonly string[] = Object.freeze([
  'node.add',
  'node.image',
  'node.table',
  'node.comment',
  'group',
  'pack',
  'search',
  'library.create',
  'library.edit',
  'undo',
  'redo',
  'drag',
  'connect',
  'copy',
  'paste',
  'canvas.add',
  'automation',
  'cli.commands',
  'cli.init',
  'cli.validate',
  'cli.inspect',
  'cli.run',
  'cli.image',
  'cli.gui',
  'cli.live',
  'cli.cloud',
  'cli.other',
]);

export const TELEMETRY_OPERATIONS: readonly string[] = Object.freeze([
  'login',
  'logout',
  'session',
  'project.list',
  'project.open',
  'project.save',
  'project.delete',
  'library.read',
  'library.write',
  'user.list',
  'user.create',
  'user.edit',
  'user.delete',
  'local.open',
  'local.save',
  'local.save_as',
  'cli.command',
  'automation',
]);

/** The runtime value of natively built companion programs; shared vocabulary this program never records. */
const NATIVE_RUNTIME = 'native';

export type AttributeRule = readonly string[] | 'number' | 'rate' | 'version' | 'code';

export const TELEMETRY_ATTRIBUTES: Readonly<Record<string, AttributeRule>> = Object.freeze({
  os: ['windows', 'linux', 'macos', 'android', 'ios', 'unknown'],
  os_version: 'version',
  runtime: ['webview', 'edge', 'chrome', 'firefox', 'safari', 'node', NATIVE_RUNTIME, 'other'],
  runtime_version: 'version',
  language: ['en', 'zh-CN', 'other'],
  feature: TELEMETRY_FEATURES,
  operation: TELEMETRY_OPERATIONS,
  outcome: ['success', 'failure', 'cancelled', 'download_started'],
  mode: ['local', 'cloud'],
  module: ['app', 'cloud', 'project', 'library', 'cli', 'automation', 'server', 'telemetry'],
  code: 'code',
  route: [
    '/api/health',
    '/api/login',
    '/api/session',
    '/api/library',
    '/api/projects',
    '/api/projects/{id}',
    '/api/admin/users',
    '/api/admin/users/{id}',
    'other',
  ],
  method: ['GET', 'POST', 'PUT', 'DELETE', 'OPTIONS', 'other'],
  metric: ['startup', 'event_loop_lag', 'project.scale', 'command', 'memory'],
  status: 'number',
  duration_ms: 'number',
  duration_sum_ms: 'number',
  duration_max_ms: 'number',
  count: 'number',
  active_ms: 'number',
  nodes: 'number',
  edges: 'number',
  canvases: 'number',
  templates: 'number',
  size_bucket_kib: 'number',
  memory_mib: 'number',
  sample_rate: 'rate',
  bucket_ms: 'number',
});

const VERSION = /^[0-9]+(\.[0-9]+){0,3}$/;
const CODE = /^[A-Z][A-Z0-9_]{0,47}$/;
const MAX_NUMBER = 1e12;

/** The value that passes the rule (possibly capped), or undefined. */
function passRule(rule: AttributeRule, value: unknown): unknown {
  if (typeof rule !== 'string') return typeof value === 'string' && rule.includes(value) ? value : undefined;
  switch (rule) {
    case 'number':
    case 'rate':
      if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) return undefined;
      return Math.min(value, rule === 'rate' ? 1 : MAX_NUMBER);
    case 'version':
      return typeof value === 'string' && value.length <= 32 && VERSION.test(value) ? value : undefined;
    case 'code':
      return typeof value === 'string' && CODE.test(value) ? value : undefined;
  }
}

/** The whitelisted part of the attributes, in their order; always a new object. */
export function sanitizeAttributes(attributes: Record<string, unknown>): Record<string, unknown> {
  const result: Record<string, unknown> = {};
  if (attributes === null || typeof attributes !== 'object') return result;
  for (const [key, value] of Object.entries(attributes)) {
    if (!Object.hasOwn(TELEMETRY_ATTRIBUTES, key)) continue;
    const passed = passRule(TELEMETRY_ATTRIBUTES[key], value);
    if (passed !== undefined) result[key] = passed;
  }
  return result;
}

/** A new random version-4 UUID in lower case. */
export function randomUuid(): string {
  const source = globalThis.crypto;
  if (typeof source?.randomUUID === 'function') return source.randomUUID();
  const bytes = new Uint8Array(16);
  source.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const EVENT_ID = /^[0-9a-f-]{36}$/;

/** The id rule of event and installation ids: 36 of 0-9, a-f and hyphens, wherever the hyphens stand. */
export function isEventId(value: unknown): value is string {
  return typeof value === 'string' && EVENT_ID.test(value);
}

/** Recorded and uploaded even while optional telemetry is off. */
export function isEssentialEvent(name: string): boolean {
  return name === 'app.active' || name === 'error';
}

/** UTF-8 length of a text, without encoding it. */
export function utf8Length(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 0x80) continue;
    if (code < 0x800) bytes += 1;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 2; // a pair: 4 bytes for 2 code units
      i += 1;
    } else bytes += 2;
  }
  return bytes;
}

/** Bytes of the value's compact JSON text in UTF-8: the size measure of events and batches. */
export function eventSize(value: unknown): number {
  return utf8Length(JSON.stringify(value) ?? '');
}
