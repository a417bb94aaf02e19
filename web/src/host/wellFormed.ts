// The host's JSON reader refuses a lone surrogate inside a command's JSON
// arguments (it has no UTF-8 form). Values built from project texts, which may
// hold one, pass through here before they are handed to such a command, so a
// reply or event is written with U+FFFD instead of being refused and lost.

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The text with each lone surrogate replaced by U+FFFD; the text itself when it holds none. */
export function wellFormedText(text: string): string {
  return text.replace(LONE_SURROGATE, '\uFFFD');
}

/** A copy of a JSON value whose texts and keys hold no lone surrogate; the value itself when none does. */
export function wellFormedJson<T>(value: T): T {
  if (typeof value === 'string') return wellFormedText(value) as T;
  if (value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) {
    let copy: unknown[] | undefined;
    value.forEach((item, index) => {
      const next = wellFormedJson(item);
      if (next !== item) (copy ??= value.slice())[index] = next;
    });
    return (copy ?? value) as T;
  }
  let changed = false;
  const entries = Object.entries(value as Record<string, unknown>).map(([key, item]) => {
    const nextKey = wellFormedText(key);
    const next = wellFormedJson(item);
    if (nextKey !== key || next !== item) changed = true;
    return [nextKey, next] as const;
  });
  return changed ? (Object.fromEntries(entries) as T) : value;
}
