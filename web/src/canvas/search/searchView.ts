// Pure decisions of the search bar: which suggestions show, the snippet around
// a match, stepping through matches with F3, and the lift above an on-screen
// keyboard.
import { SEARCH_SUGGESTION_LIMIT, type SearchMatch } from '../../editing/search';

const SNIPPET_BEFORE = 16;
const SNIPPET_AFTER = 36;

export interface Snippet {
  /** The snippet starts after the beginning of the text ("…" before it). */
  leading: boolean;
  before: string;
  match: string;
  after: string;
  /** The snippet ends before the end of the text ("…" after it). */
  trailing: boolean;
}

const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** Moves a cut point off the middle of a surrogate pair, so no half character is drawn. */
function cutAt(text: string, index: number, direction: -1 | 1): number {
  if (index > 0 && index < text.length && isLowSurrogate(text.charCodeAt(index))) return index + direction;
  return index;
}

/** The text around the first occurrence: 16 code units before it and 36 after. */
export function matchSnippet(text: string, offset: number, length: number): Snippet {
  const matchEnd = offset + length;
  const start = cutAt(text, Math.max(0, offset - SNIPPET_BEFORE), -1);
  const end = cutAt(text, Math.min(text.length, matchEnd + SNIPPET_AFTER), 1);
  return {
    leading: start > 0,
    before: text.slice(start, offset),
    match: text.slice(offset, matchEnd),
    after: text.slice(matchEnd, end),
    trailing: end < text.length,
  };
}

/** Up to ten matches; beyond ten, the first nine and the number left out. */
export function visibleSuggestions(matches: readonly SearchMatch[]): { shown: readonly SearchMatch[]; more: number } {
  if (matches.length <= SEARCH_SUGGESTION_LIMIT) return { shown: matches, more: 0 };
  const shown = matches.slice(0, SEARCH_SUGGESTION_LIMIT - 1);
  return { shown, more: matches.length - shown.length };
}

/** The index after a step from `current` (-1: none yet), wrapping around; -1 without matches. */
export function stepIndex(current: number, count: number, direction: 1 | -1): number {
  if (count === 0) return -1;
  if (current < 0) return direction === 1 ? 0 : count - 1;
  return (((current + direction) % count) + count) % count;
}

type StepKey = Pick<KeyboardEvent, 'key' | 'altKey' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'defaultPrevented' | 'isComposing' | 'keyCode'>;

/** The step an F3 press asks for, or undefined when the key is not the bar's. */
export function f3Direction(event: StepKey, blocked: boolean): 1 | -1 | undefined {
  if (blocked || event.defaultPrevented || event.isComposing || event.keyCode === 229) return undefined;
  if (event.key !== 'F3' || event.altKey || event.ctrlKey || event.metaKey) return undefined;
  return event.shiftKey ? -1 : 1;
}

/** Pixels by which the unlifted form's bottom lies below the visible part of the page. */
export function keyboardLift(formBottom: number, visibleBottom: number): number {
  return Math.max(0, Math.ceil(formBottom - visibleBottom));
}
