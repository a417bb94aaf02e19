// For tests: the JSON texts both the host's and the front end's tests read
// (tests/fixtures/json_texts.json), and a probe of what a reader skips.
import { readFileSync } from 'node:fs';

export interface JsonTextRow {
  case: string;
  /** The text; absent when `nest` stands for it. */
  text?: string;
  /** A text of that many nested arrays. */
  nest?: number;
  host: boolean;
  browser: boolean;
  value?: unknown;
}

export const jsonTexts = JSON.parse(
  readFileSync(new URL('../../../tests/fixtures/json_texts.json', import.meta.url), 'utf8'),
) as { leadingSpace: string[]; texts: JsonTextRow[] };

/** The code points a reader skips before a value, in order. */
export const leadingSpace: number[] = jsonTexts.leadingSpace.map((hex) => parseInt(hex, 16));

export function textOf({ text, nest }: JsonTextRow): string {
  return text ?? '['.repeat(nest ?? 0) + ']'.repeat(nest ?? 0);
}

// Every character a reader might take for space: ASCII, controls, format
// characters (the byte-order mark among them) and Unicode's white space.
const CANDIDATE = /^[\p{ASCII}\p{Cc}\p{Cf}\p{Z}\p{White_Space}]$/u;

/** The candidates for space, in order, that a reader skips before "{}". */
export function codesSkipped(read: (text: string) => unknown): number[] {
  const skipped: number[] = [];
  for (let code = 0; code <= 0x10ffff; code += 1) {
    const char = String.fromCodePoint(code);
    if (!CANDIDATE.test(char)) continue;
    try {
      read(`${char}{}`);
      skipped.push(code);
    } catch {
      // refused: the character is no leading space
    }
  }
  return skipped;
}
