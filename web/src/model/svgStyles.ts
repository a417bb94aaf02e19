import { dataUrlsIn } from './dataUrls';

// What the style sheets and style attributes of an SVG ask of the engine:
// which selectors it tries on each element, how many of those hold `:has()`
// (which matches against the element's descendants too), which properties
// reference another element, and whether they animate.

/** Properties whose `url(#id)` makes the element draw, clip or filter with another element. */
export const REFERENCING_PROPERTIES = ['marker-start', 'marker-mid', 'marker-end', 'fill', 'stroke', 'filter', 'clip-path', 'mask'] as const;
export type ReferencingProperty = (typeof REFERENCING_PROPERTIES)[number];

/** The declarations that matter here: each referencing property's value, and whether an animation is set. */
export interface Declarations {
  values: Map<ReferencingProperty, string>;
  animated: boolean;
}

/**
 * Selectors filed as the engines file them, by the id, else a class, else
 * the element name of their last compound: an element is tried only against
 * the selectors filed under its own id, classes and name, and the universal
 * ones (filed under none of them).
 */
export interface SelectorFiling {
  universal: number;
  byId: Map<string, number>;
  byClass: Map<string, number>;
  byName: Map<string, number>;
}

export interface SheetReading {
  selectors: SelectorFiling;
  hasSelectors: number;
  animatedRules: number;
  /** Every element a rule may style: the ids each property references. */
  references: Map<ReferencingProperty, Set<string>>;
  /** `data:` URLs the sheets hold, imported sheets' included. */
  dataUrls: string[];
}

export const emptySheetReading = (): SheetReading => ({
  selectors: { universal: 0, byId: new Map(), byClass: new Map(), byName: new Map() },
  hasSelectors: 0,
  animatedRules: 0,
  references: new Map(),
  dataUrls: [],
});

const COMMENT = /\/\*[\s\S]*?(?:\*\/|$)/g;
const ESCAPE = /\\(?:([0-9a-fA-F]{1,6})[ \t\r\n\f]?|([^\r\n\f0-9a-fA-F]))/g;

/** CSS text as its parser reads names and URLs: comments removed, escapes decoded. */
export function cssText(text: string): string {
  const bare = text.includes('/*') ? text.replace(COMMENT, ' ') : text;
  if (!bare.includes('\\')) return bare;
  return bare.replace(ESCAPE, (_whole, hex: string | undefined, char: string | undefined) => {
    if (hex === undefined) return char!;
    const code = parseInt(hex, 16);
    return code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) ? String.fromCodePoint(code) : '\ufffd';
  });
}

const DECLARATION = /(?:^|[;{\s])(marker-start|marker-mid|marker-end|marker|fill|stroke|filter|clip-path|mask|animation-name|animation)\s*:([^;{}]*)/gi;

/** The declarations of a style attribute or a rule's block (text already through `cssText`). */
export function readDeclarations(text: string): Declarations {
  const values = new Map<ReferencingProperty, string>();
  let animated = false;
  for (const [, name, raw] of text.matchAll(DECLARATION)) {
    const property = name.toLowerCase();
    const value = raw.trim();
    if (property === 'animation' || property === 'animation-name') animated ||= !/^none\b/i.test(value) && value !== '';
    else if (property === 'marker') for (const each of ['marker-start', 'marker-mid', 'marker-end'] as const) values.set(each, value);
    else values.set(property as ReferencingProperty, value);
  }
  return { values, animated };
}

/** The id a `url(#id)` value references, `null` for "none", else undefined. */
export function referencedId(value: string | undefined): string | null | undefined {
  if (value === undefined) return undefined;
  const trimmed = value.trim();
  if (/^none$/i.test(trimmed)) return null;
  const found = /^url\(\s*["']?#([^"')]*)["']?\s*\)/i.exec(trimmed);
  return found ? found[1].trim() : undefined;
}

/** The selectors of a rule's prelude: split at its commas outside brackets. */
function selectorsOf(prelude: string): string[] {
  const selectors: string[] = [];
  let nesting = 0;
  let start = 0;
  for (let index = 0; index < prelude.length; index += 1) {
    const char = prelude[index];
    if (char === '(' || char === '[') nesting += 1;
    else if ((char === ')' || char === ']') && nesting > 0) nesting -= 1;
    else if (char === ',' && nesting === 0) {
      selectors.push(prelude.slice(start, index));
      start = index + 1;
    }
  }
  selectors.push(prelude.slice(start));
  return selectors;
}

const IDENTIFIER = /^-?[_a-zA-Z\u0080-\uffff][-_a-zA-Z0-9\u0080-\uffff]*/;

/** Files one selector under the id, a class or the name of its last compound, else as universal. */
function file(selector: string, filing: SelectorFiling): void {
  // The last compound: after the last combinator outside brackets.
  let nesting = 0;
  let start = 0;
  const text = selector.trim();
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (char === '(' || char === '[') nesting += 1;
    else if ((char === ')' || char === ']') && nesting > 0) nesting -= 1;
    else if (nesting === 0 && (char === ' ' || char === '>' || char === '+' || char === '~' || char === '\t' || char === '\n')) start = index + 1;
  }
  // Only the compound's own parts count: what stands inside brackets is another selector.
  let compound = '';
  nesting = 0;
  for (const char of text.slice(start)) {
    if (char === '(' || char === '[') nesting += 1;
    else if ((char === ')' || char === ']') && nesting > 0) nesting -= 1;
    else if (nesting === 0) compound += char;
  }
  const key = (sigil: string) => {
    const at = compound.indexOf(sigil);
    return at < 0 ? undefined : IDENTIFIER.exec(compound.slice(at + 1))?.[0];
  };
  const add = (map: Map<string, number>, name: string) => map.set(name, (map.get(name) ?? 0) + 1);
  const id = key('#');
  const className = id === undefined ? key('.') : undefined;
  const name = id === undefined && className === undefined ? IDENTIFIER.exec(compound)?.[0] : undefined;
  if (id !== undefined) add(filing.byId, id);
  else if (className !== undefined) add(filing.byClass, className);
  else if (name !== undefined) add(filing.byName, name.slice(name.indexOf('|') + 1));
  else filing.universal += 1;
}

/** The index of the quote that closes the string opened at `at`, or the end. */
function stringEnd(text: string, at: number): number {
  const quote = text[at];
  for (let index = at + 1; index < text.length; index += 1) {
    if (text[index] === '\\') index += 1;
    else if (text[index] === quote || text[index] === '\n') return index;
  }
  return text.length;
}

/**
 * Adds a sheet's rules to `into`. Every segment of the text, prelude or
 * block, is searched for declarations, so a declaration hidden in front of a
 * nested rule counts too; `imported` reads the sheets `@import` brings in.
 */
export function readStyleSheet(sheet: string, into: SheetReading, imported: (url: string) => void): void {
  const text = cssText(sheet);
  const take = (segment: string, opens: boolean) => {
    const { values, animated } = readDeclarations(segment);
    for (const [property, value] of values) {
      const id = referencedId(value);
      if (!id) continue;
      let ids = into.references.get(property);
      if (!ids) into.references.set(property, (ids = new Set()));
      ids.add(id);
    }
    if (animated) into.animatedRules += 1;
    const lower = segment.toLowerCase();
    if (lower.includes('data:')) {
      for (const url of dataUrlsIn(segment)) {
        if (/^\s*@import\b/i.test(segment)) imported(url);
        else into.dataUrls.push(url);
      }
    }
    const prelude = opens ? segment.trim() : '';
    if (prelude === '' || prelude.startsWith('@')) return;
    for (const selector of selectorsOf(prelude)) {
      file(selector, into.selectors);
      if (selector.toLowerCase().includes(':has(')) into.hasSelectors += 1;
    }
  };
  let start = 0;
  let brackets = 0;
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (char === '"' || char === "'") index = stringEnd(text, index);
    else if (char === '(') brackets += 1;
    else if (char === ')') brackets = Math.max(0, brackets - 1);
    else if (char === '{' || char === '}' || (char === ';' && brackets === 0)) {
      // A ";" ends a segment only where it may end an at-rule; inside a block it separates declarations.
      if (char === ';' && !/^\s*@/.test(text.slice(start, index))) continue;
      take(text.slice(start, index), char === '{');
      start = index + 1;
      brackets = 0;
    }
  }
  take(text.slice(start), false);
}
