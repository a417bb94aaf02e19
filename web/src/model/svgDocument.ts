// The element tree of an SVG text as the engine's XML parser reads it, kept
// only as far as counting the picture's work needs: element names and nesting,
// the attributes that reference or weigh something, the characters of each
// `<text>` and the style sheets. Read in one pass without regular expressions
// over the whole text, so a drawing of several megabytes costs a few
// milliseconds; reading stops as soon as the element count passes `maxElements`.

import { dataUrlsIn } from './dataUrls';

/** A column of whole numbers that grows as it is written. */
class Column {
  values = new Int32Array(64);
  length = 0;

  push(value: number): void {
    if (this.length === this.values.length) {
      const grown = new Int32Array(this.values.length * 2);
      grown.set(this.values);
      this.values = grown;
    }
    this.values[this.length++] = value;
  }
}

/**
 * The elements, in document order, kept as columns of numbers rather than
 * an object each, and their kept attributes as places in the text, read only
 * when asked for: a drawing holds tens of thousands of elements, and that many
 * objects and strings cost the collector more than the reading itself.
 */
export class SvgDocument {
  private readonly nameCodes = new Column();
  private readonly nameTable: string[] = [];
  private readonly nameIndex = new Map<string, number>();
  private readonly parentColumn = new Column();
  private readonly firstChildColumn = new Column();
  private readonly nextSiblingColumn = new Column();
  private readonly lastChildColumn = new Column();
  /** The kept attributes (`KEPT`) of every element: the name's place in `KEPT`, where the value starts and ends in the text; an element's run starts at its entry in `attributeStarts`. */
  private readonly attributeColumn = new Column();
  private readonly attributeStartColumn = new Column();
  /** `data:` URLs in an element's attribute values, style included, by element. */
  readonly dataUrls = new Map<number, string[]>();
  /**
   * The sum of the squares of the lengths of the runs of text inside each
   * `<text>` element, its descendants' included, by element. A run is the
   * text between two tags: the engine lays each out in time growing with the
   * square of its length.
   */
  readonly textRuns = new Map<number, number>();
  /** The contents of every `<style>` element, character references decoded. */
  readonly styleSheets: string[] = [];
  /** `data:` URLs of the style sheets that `xml-stylesheet` processing instructions link. */
  readonly styleLinks: string[] = [];
  /** Values kept that do not stand in the text: attribute defaults the DOCTYPE declares. */
  private readonly givenValues: string[] = [];
  /** The sum over elements of their depth plus one: the work of one descendant-matching rule. */
  depthSum = 0;

  constructor(private readonly text: string) {}

  get size(): number {
    return this.nameCodes.length;
  }

  /** Each element's parent, -1 for none; its first child and next sibling, -1 for none. Read only below `size`. */
  get parents(): Int32Array {
    return this.parentColumn.values;
  }

  get firstChildren(): Int32Array {
    return this.firstChildColumn.values;
  }

  get nextSiblings(): Int32Array {
    return this.nextSiblingColumn.values;
  }

  /** An element's local name. */
  name(index: number): string {
    return this.nameTable[this.nameCodes.values[index]];
  }

  private attributesEnd(index: number): number {
    return index + 1 < this.attributeStartColumn.length ? this.attributeStartColumn.values[index + 1] : this.attributeColumn.length;
  }

  private value(at: number): string {
    const places = this.attributeColumn.values;
    if (places[at + 1] < 0) return this.givenValues[-1 - places[at + 1]];
    const raw = this.text.slice(places[at + 1], places[at + 2]);
    return raw.includes('&') ? decodeReferences(raw) : raw;
  }

  /** An element's kept attribute of that local name, if it has one. */
  attribute(index: number, name: string): string | undefined {
    const code = KEPT_CODES.get(name);
    const end = this.attributesEnd(index);
    const places = this.attributeColumn.values;
    for (let at = this.attributeStartColumn.values[index]; at < end; at += 3) if (places[at] === code) return this.value(at);
    return undefined;
  }

  /** Calls `each` with every kept attribute of an element, in order. */
  forEachAttribute(index: number, each: (name: string, value: string) => void): void {
    const end = this.attributesEnd(index);
    const places = this.attributeColumn.values;
    for (let at = this.attributeStartColumn.values[index]; at < end; at += 3) each(KEPT[places[at]], this.value(at));
  }

  /** An element's children, in order. */
  children(index: number): number[] {
    const children: number[] = [];
    for (let child = this.firstChildren[index]; child >= 0; child = this.nextSiblings[child]) children.push(child);
    return children;
  }

  /** Adds an element under `parent` (-1: at the top) at `depth`; answers its index. */
  add(name: string, parent: number, depth: number): number {
    const index = this.nameCodes.length;
    let code = this.nameIndex.get(name);
    if (code === undefined) {
      code = this.nameTable.length;
      this.nameTable.push(name);
      this.nameIndex.set(name, code);
    }
    this.nameCodes.push(code);
    this.parentColumn.push(parent);
    this.firstChildColumn.push(-1);
    this.nextSiblingColumn.push(-1);
    this.lastChildColumn.push(-1);
    this.attributeStartColumn.push(this.attributeColumn.length);
    this.depthSum += depth + 1;
    if (parent >= 0) {
      const last = this.lastChildColumn.values[parent];
      if (last < 0) this.firstChildColumn.values[parent] = index;
      else this.nextSiblingColumn.values[last] = index;
      this.lastChildColumn.values[parent] = index;
    }
    return index;
  }

  /** Keeps an attribute of the element added last, by its place in `KEPT`; the first of a name counts, as in the engine. */
  keep(index: number, code: number, start: number, end: number): void {
    const places = this.attributeColumn;
    for (let at = this.attributeStartColumn.values[index]; at < places.length; at += 3) if (places.values[at] === code) return;
    places.push(code);
    places.push(start);
    places.push(end);
  }

  addDataUrls(index: number, urls: string[]): void {
    const known = this.dataUrls.get(index);
    if (known) for (const url of urls) known.push(url);
    else this.dataUrls.set(index, urls);
  }

  /** Keeps an attribute value that does not stand in the text, unless the element has one of that name. */
  keepValue(index: number, code: number, value: string): void {
    if (this.attribute(index, KEPT[code]) !== undefined) return;
    this.givenValues.push(value);
    this.keep(index, code, -this.givenValues.length, 0);
  }
}

/** Attributes, by local name, that reference another element or set how much work something takes. */
const KEPT = [
  'id', 'class', 'href', 'style', 'marker-start', 'marker-mid', 'marker-end', 'marker', 'fill', 'stroke', 'filter', 'clip-path', 'mask',
  'd', 'points', 'in', 'in2', 'result', 'numOctaves', 'order',
];
const KEPT_CODES = new Map(KEPT.map((name, code) => [name, code]));
/** Kept attributes that hold geometry, names or numbers, never a URL the engine loads: not searched for one. */
const NEVER_URLS = new Set(['id', 'class', 'd', 'points', 'in', 'in2', 'result', 'numOctaves', 'order'].map((name) => KEPT_CODES.get(name)));
/** The kept names by length, so a name in the text is matched without copying it out. */
const KEPT_BY_LENGTH: string[][] = [];
for (const name of KEPT) (KEPT_BY_LENGTH[name.length] ??= []).push(name);

/** The place in `KEPT` of the attribute name from `from` to `to`, -1 when it is not kept. */
function keptName(text: string, from: number, to: number): number {
  let start = from;
  for (let index = to - 1; index >= from; index -= 1) {
    if (text.charCodeAt(index) === 0x3a) {
      start = index + 1;
      break;
    }
  }
  const candidates = KEPT_BY_LENGTH[to - start];
  if (candidates) for (const name of candidates) if (text.startsWith(name, start)) return KEPT_CODES.get(name)!;
  return -1;
}

const GT = 0x3e;
const SLASH = 0x2f;
const EQUALS = 0x3d;

function isSpace(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x09 || code === 0x0d;
}

/** The index past the name starting at `at`: up to space, `/`, `>`, `=` or the end. */
function nameEnd(text: string, at: number): number {
  let index = at;
  while (index < text.length) {
    const code = text.charCodeAt(index);
    if (isSpace(code) || code === SLASH || code === GT || code === EQUALS) break;
    index += 1;
  }
  return index;
}

function skipSpace(text: string, at: number): number {
  let index = at;
  while (index < text.length && isSpace(text.charCodeAt(index))) index += 1;
  return index;
}

function past(text: string, at: number, marker: string): number {
  const found = text.indexOf(marker, at);
  return found < 0 ? text.length : found + marker.length;
}

const localName = (name: string) => name.slice(name.lastIndexOf(':') + 1);

const PREDEFINED: Record<string, string> = { lt: '<', gt: '>', amp: '&', apos: "'", quot: '"' };
const REFERENCE = /&(?:#x([0-9a-fA-F]+)|#([0-9]+)|([A-Za-z]+));/g;

/** Text with its character references and predefined entities decoded. */
export function decodeReferences(text: string): string {
  if (!text.includes('&')) return text;
  return text.replace(REFERENCE, (whole, hex: string | undefined, decimal: string | undefined, name: string | undefined) => {
    if (name !== undefined) return PREDEFINED[name] ?? whole;
    const code = hex !== undefined ? parseInt(hex, 16) : parseInt(decimal!, 10);
    return code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
  });
}

/** Characters the data from `from` to `to` shows: each reference counts as one. */
function shownLength(text: string, from: number, to: number): number {
  let length = to - from;
  for (let index = from; index < to; index += 1) {
    if (text.charCodeAt(index) !== 0x26) continue;
    let close = index + 1;
    while (close < to && close - index <= 12 && text.charCodeAt(close) !== 0x3b) close += 1;
    if (close >= to || text.charCodeAt(close) !== 0x3b) continue;
    length -= close - index;
    index = close;
  }
  return length;
}

/** Whether a colon or a reference (which may stand for one) lies between `from` and `to`: only then may the text hold a URL. */
function mayHoldUrl(text: string, from: number, to: number): boolean {
  for (let index = from; index < to; index += 1) {
    const code = text.charCodeAt(index);
    if (code === 0x3a || code === 0x26) return true;
  }
  return false;
}

export class TooManyElements extends Error {}

/**
 * Reads the element tree of an XML text whose DOCTYPE has been read already
 * (its entities expanded). Malformed markup is read as far as it makes sense:
 * the engine would show no more of it than of a well-formed one.
 */
export function readSvgDocument(text: string, maxElements: number, defaults: ReadonlyMap<string, ReadonlyMap<string, string>> = new Map()): SvgDocument {
  const document = new SvgDocument(text);
  const { textRuns, styleSheets } = document;
  // Open elements, innermost last, with the `<text>` each lies in (-1: none).
  const open: number[] = [];
  const openNames = new Map<string, number>();
  const textOwners: number[] = [];
  let styleParts: string[] | undefined;

  const owner = () => (textOwners.length > 0 ? textOwners[textOwners.length - 1] : -1);
  // The run of text under way: comments and character data sections do not end it, a tag does.
  let run = 0;
  const endRun = () => {
    const textElement = owner();
    if (textElement >= 0 && run > 0) textRuns.set(textElement, (textRuns.get(textElement) ?? 0) + run * run);
    run = 0;
  };
  const characters = (from: number, to: number, raw: boolean) => {
    if (owner() >= 0) run += raw ? to - from : shownLength(text, from, to);
    if (styleParts) styleParts.push(raw ? text.slice(from, to) : decodeReferences(text.slice(from, to)));
  };
  const close = () => {
    endRun();
    const index = open.pop()!;
    const name = document.name(index);
    openNames.set(name, openNames.get(name)! - 1);
    textOwners.pop();
    if (document.name(index) === 'style' && styleParts) {
      styleSheets.push(styleParts.join(''));
      styleParts = undefined;
    }
  };

  let at = 0;
  while (at < text.length) {
    const lt = text.indexOf('<', at);
    const end = lt < 0 ? text.length : lt;
    if (end > at && open.length > 0) characters(at, end, false);
    if (lt < 0) break;
    const next = text.charCodeAt(lt + 1);
    if (next === 0x21 /* ! */) {
      if (text.startsWith('<!--', lt)) at = past(text, lt + 4, '-->');
      else if (text.startsWith('<![CDATA[', lt)) {
        const stop = text.indexOf(']]>', lt + 9);
        const dataEnd = stop < 0 ? text.length : stop;
        if (open.length > 0) characters(lt + 9, dataEnd, true);
        at = stop < 0 ? text.length : stop + 3;
      } else at = past(text, lt + 2, '>');
      continue;
    }
    if (next === 0x3f /* ? */) {
      at = past(text, lt + 2, '?>');
      if (text.startsWith('<?xml-stylesheet', lt)) document.styleLinks.push(...dataUrlsIn(decodeReferences(text.slice(lt + 16, at))));
      continue;
    }
    if (next === SLASH) {
      endRun();
      const stop = nameEnd(text, lt + 2);
      const name = localName(text.slice(lt + 2, stop));
      // An end tag closes the innermost open element of its name and those inside it;
      // one that names no open element is passed over without a search.
      if (!openNames.get(name)) {
        at = past(text, stop, '>');
        continue;
      }
      for (let depth = open.length - 1; depth >= 0; depth -= 1) {
        if (document.name(open[depth]) !== name) continue;
        while (open.length > depth) close();
        break;
      }
      at = past(text, stop, '>');
      continue;
    }
    const nameStop = nameEnd(text, lt + 1);
    if (nameStop === lt + 1) {
      // A lone "<": character data to the engine's parser, an error it stops at.
      at = lt + 1;
      continue;
    }
    endRun();
    if (document.size >= maxElements) throw new TooManyElements();
    const qualifiedName = text.slice(lt + 1, nameStop);
    const name = localName(qualifiedName);
    const index = document.add(name, open.length > 0 ? open[open.length - 1] : -1, open.length);

    // Attributes: name = "value" or 'value', until ">" or "/>".
    let cursor = nameStop;
    let selfClosing = false;
    for (;;) {
      cursor = skipSpace(text, cursor);
      if (cursor >= text.length) break;
      const code = text.charCodeAt(cursor);
      if (code === GT) {
        cursor += 1;
        break;
      }
      if (code === SLASH) {
        if (text.charCodeAt(cursor + 1) === GT) {
          selfClosing = true;
          cursor += 2;
          break;
        }
        cursor += 1;
        continue;
      }
      const attributeStop = nameEnd(text, cursor);
      if (attributeStop === cursor) {
        cursor += 1;
        continue;
      }
      const kept = keptName(text, cursor, attributeStop);
      cursor = skipSpace(text, attributeStop);
      if (text.charCodeAt(cursor) !== EQUALS) continue;
      cursor = skipSpace(text, cursor + 1);
      const quote = text[cursor];
      if (quote !== '"' && quote !== "'") continue;
      const valueEnd = text.indexOf(quote, cursor + 1);
      const stop = valueEnd < 0 ? text.length : valueEnd;
      const valueStart = cursor + 1;
      cursor = stop + 1;
      if (kept >= 0) document.keep(index, kept, valueStart, stop);
      // Only a value that may hold a URL is copied out of the text; the scheme is matched in any case, as the engine matches it.
      if (NEVER_URLS.has(kept) || !mayHoldUrl(text, valueStart, stop)) continue;
      const raw = text.slice(valueStart, stop);
      const value = raw.includes('&') ? decodeReferences(raw) : raw;
      if (value.includes(':') && /data:/i.test(value)) document.addDataUrls(index, dataUrlsIn(value));
    }

    // What the element leaves out, the defaults the DOCTYPE declares for its name give it.
    const given = defaults.size > 0 ? defaults.get(qualifiedName) : undefined;
    if (given) {
      for (const [attributeName, raw] of given) {
        const code = KEPT_CODES.get(localName(attributeName));
        const value = decodeReferences(raw);
        if (code !== undefined) document.keepValue(index, code, value);
        if (/data:/i.test(value)) document.addDataUrls(index, dataUrlsIn(value));
      }
    }

    at = cursor;
    if (selfClosing) continue;
    open.push(index);
    openNames.set(name, (openNames.get(name) ?? 0) + 1);
    textOwners.push(name === 'text' ? index : owner());
    if (name === 'style') styleParts = [];
  }
  while (open.length > 0) close();
  return document;
}
