import { dictionaryEntries } from './dictionary';

export type Language = 'en' | 'zh-CN';

const STORAGE_KEY = 'kelvaris.language';

// A Map keeps lookups to the entries themselves: inherited names such as
// "constructor" or "toString" can never match.
const dictionary: ReadonlyMap<string, string> = new Map(dictionaryEntries);

// Keys that may start a longer message (a host error followed by the OS
// reason, a reader error followed by a node label). Tried in dictionary
// order, so a longer key listed first wins over a shorter one.
export const prefixKeys: readonly string[] = dictionaryEntries
  .map(([key]) => key)
  .filter((key) => key.endsWith('：') || key.endsWith(' '));

const PLACEHOLDER = /\{(\d+)\}/g;

function isLanguage(value: unknown): value is Language {
  return value === 'en' || value === 'zh-CN';
}

function readInitialLanguage(): Language {
  // Without a window (tooling, unit tests without a DOM) texts stay as written.
  if (typeof window === 'undefined') return 'zh-CN';
  try {
    return window.localStorage.getItem(STORAGE_KEY) === 'zh-CN' ? 'zh-CN' : 'en';
  } catch {
    return 'en';
  }
}

function applyDocumentLanguage(value: Language): void {
  if (typeof document !== 'undefined') document.documentElement.lang = value;
}

let language: Language = readInitialLanguage();
applyDocumentLanguage(language);

const listeners = new Set<{ readonly notify: () => void }>();

export function currentLanguage(): Language {
  return language;
}

export function setLanguage(next: Language): void {
  // Callers outside the type system must not smuggle in a third language.
  if (!isLanguage(next) || next === language) return;
  language = next;
  applyDocumentLanguage(next);
  try {
    window.localStorage.setItem(STORAGE_KEY, next);
  } catch {
    // Not remembered; the choice still holds for this page.
  }
  // Snapshot so a listener that unsubscribes during the call does not skip others.
  for (const entry of [...listeners]) entry.notify();
}

export function subscribeLanguage(listener: () => void): () => void {
  // One record per subscription: the same function subscribed twice is
  // called twice and each unsubscribe removes only its own record.
  const entry = { notify: listener };
  listeners.add(entry);
  return () => {
    listeners.delete(entry);
  };
}

function argumentText(value: unknown): string | undefined {
  if (value === null || value === undefined) return undefined;
  try {
    return String(value);
  } catch {
    // e.g. an object without a prototype; keep the placeholder rather than throw.
    return undefined;
  }
}

export function translate(text: string, ...args: unknown[]): string {
  const result = language === 'en' ? (dictionary.get(text) ?? text) : text;
  if (args.length === 0) return result;
  return result.replace(PLACEHOLDER, (placeholder, digits: string) => {
    const index = Number(digits);
    const filled = index < args.length ? argumentText(args[index]) : undefined;
    return filled ?? placeholder;
  });
}

export function translateMessage(message: string): string {
  if (language !== 'en') return message;
  const exact = dictionary.get(message);
  if (exact !== undefined) return exact;
  for (const prefix of prefixKeys) {
    if (message.startsWith(prefix)) {
      return dictionary.get(prefix) + message.slice(prefix.length);
    }
  }
  return message;
}

export function createDateTimeFormat(
  timeZone: string,
  options: Intl.DateTimeFormatOptions = {},
): Intl.DateTimeFormat {
  try {
    return new Intl.DateTimeFormat(language, { ...options, timeZone });
  } catch (error) {
    // A zone unknown to this runtime: show the time in UTC rather than fail.
    if (error instanceof RangeError) {
      return new Intl.DateTimeFormat(language, { ...options, timeZone: 'UTC' });
    }
    throw error;
  }
}
