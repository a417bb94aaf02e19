// Entities an SVG declares in its DOCTYPE, and how much text they expand to.
//
// The web engine expands every entity reference while it decodes an SVG
// picture, on the page's own thread and with no limit of its own: entities
// nested ten deep, or a long one referenced many times, turn a file of a few
// hundred bytes into gigabytes of text and the page stops answering. Drawing
// programs declare a few short entities (namespace URIs, style snippets) and
// use them a few times, so their expansion is a few kilobytes.

/**
 * Characters of expanded entity text allowed beyond the document's own length.
 * The engine copes with a few megabytes in well under a second; an expansion
 * no longer than the file itself costs no more than a file of that size.
 */
export const ENTITY_EXPANSION_ALLOWANCE = 4 * 1024 * 1024;

// Names as XML writes them, a little wider (any character above U+00BF), so a
// declaration and its references always read the same name.
const NAME = /[:A-Z_a-z\u00c0-\uffff][-.0-9:A-Z_a-z\u00b7\u00c0-\uffff]*/y;
const SPACE = /[ \t\r\n]*/y;
const OTHER_DECLARATION = /<!(?:ELEMENT|ATTLIST|NOTATION)/y;
const CHARACTER_REFERENCE = /&#(?:x([0-9a-fA-F]+)|([0-9]+));/y;
const PREDEFINED: ReadonlySet<string> = new Set(['lt', 'gt', 'amp', 'apos', 'quot']);

/** Internal entities hold their literal value; external ones are never loaded here, so they add nothing. */
type Entity = { literal: string } | { external: true };

class TooLarge extends Error {}

function readAt(pattern: RegExp, text: string, at: number): string | undefined {
  pattern.lastIndex = at;
  return pattern.exec(text)?.[0];
}

function skipSpace(text: string, at: number): number {
  SPACE.lastIndex = at;
  SPACE.exec(text);
  return SPACE.lastIndex;
}

/** The index just past `marker` from `at`, or the end of the text. */
function past(text: string, at: number, marker: string): number {
  const found = text.indexOf(marker, at);
  return found < 0 ? text.length : found + marker.length;
}

/** The index of the first of `stops` from `at` that is not inside quoted text, or -1. */
function findOutsideQuotes(text: string, at: number, stops: string): number {
  for (let index = at; index < text.length; index += 1) {
    const char = text[index];
    if (stops.includes(char)) return index;
    if (char === '"' || char === "'") {
      index = text.indexOf(char, index + 1);
      if (index < 0) return -1;
    }
  }
  return -1;
}

/** The index just past the `>` that closes a declaration, or the end of the text. */
function declarationEnd(text: string, at: number): number {
  const close = findOutsideQuotes(text, at, '>');
  return close < 0 ? text.length : close + 1;
}

/** `&#N;` or `&#xH;` at `at`: the character and the index past the semicolon. */
function characterReference(text: string, at: number): { char: string; end: number } | undefined {
  CHARACTER_REFERENCE.lastIndex = at;
  const found = CHARACTER_REFERENCE.exec(text);
  if (!found) return undefined;
  const code = found[1] !== undefined ? parseInt(found[1], 16) : parseInt(found[2], 10);
  return { char: code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd', end: CHARACTER_REFERENCE.lastIndex };
}

/** `&name;` at `at`: the name and the index past the semicolon. */
function namedReference(text: string, at: number, sigil: string): { name: string; end: number } | undefined {
  if (text[at] !== sigil) return undefined;
  const name = readAt(NAME, text, at + 1);
  if (name === undefined || text[at + 1 + name.length] !== ';') return undefined;
  return { name, end: at + name.length + 2 };
}

class Expansion {
  private readonly general = new Map<string, Entity>();
  private readonly parameter = new Map<string, Entity>();
  private readonly replacements = new Map<Entity, string>();
  private readonly lengths = new Map<string, number>();
  // What is being expanded right now: meeting one again is a cycle.
  private readonly building = new Set<Entity>();
  private readonly including = new Set<Entity>();
  private readonly measuring = new Set<string>();
  private readonly texts = new Map<string, string>();
  private total = 0;

  constructor(private readonly limit: number) {}

  /** Adds `count` characters of expanded text; past the limit, the document is refused. */
  add(count: number): void {
    this.total += count;
    if (this.total > this.limit) throw new TooLarge();
  }

  /**
   * Reads declarations from `at` until the `]` that closes the internal subset
   * (or the end of the text); answers the index past that `]`. A parameter
   * entity's text (`nested`) is read to its end. Conditional sections are read
   * as if included, whichever keyword they carry.
   */
  declarations(text: string, at: number, nested = false): number {
    let index = at;
    let sections = 0;
    while (index < text.length) {
      index = skipSpace(text, index);
      if (index >= text.length) break;
      if (sections > 0 && text.startsWith(']]>', index)) {
        sections -= 1;
        index += 3;
        continue;
      }
      if (text[index] === ']' && !nested && sections === 0) return index + 1;
      const parameter = namedReference(text, index, '%');
      if (parameter) {
        this.includeParameter(parameter.name);
        index = parameter.end;
      } else if (text.startsWith('<!--', index)) index = past(text, index + 4, '-->');
      else if (text.startsWith('<?', index)) index = past(text, index + 2, '?>');
      else if (text.startsWith('<!ENTITY', index)) index = this.entityDeclaration(text, index + 8);
      else if (text.startsWith('<![', index)) {
        sections += 1;
        index = past(text, index + 3, '[');
      } else if (readAt(OTHER_DECLARATION, text, index) !== undefined) {
        // Element, attribute list or notation: an attribute default may use entities.
        const end = declarationEnd(text, index + 2);
        const declaration = text.slice(index, end);
        this.countReferences(declaration);
        if (declaration.startsWith('<!ATTLIST')) this.attributeDefaults(declaration);
        index = end;
      } else index += 1;
    }
    return index;
  }

  /** Default attribute values by element name, then attribute name, as written (entities not yet expanded); the first declaration of each counts. */
  readonly defaults = new Map<string, Map<string, string>>();

  /**
   * Reads the defaults of an attribute-list declaration: the engines give
   * every element of that name each attribute it leaves out.
   */
  private attributeDefaults(declaration: string): void {
    let index = skipSpace(declaration, 9);
    const element = readAt(NAME, declaration, index);
    if (element === undefined) return;
    index += element.length;
    let defaults = this.defaults.get(element);
    for (;;) {
      index = skipSpace(declaration, index);
      const attribute = readAt(NAME, declaration, index);
      if (attribute === undefined) return;
      // The type: a word, or a list in brackets (after NOTATION too).
      index = skipSpace(declaration, index + attribute.length);
      if (declaration.startsWith('NOTATION', index)) index = skipSpace(declaration, index + 8);
      if (declaration[index] === '(') index = past(declaration, index, ')');
      else index += readAt(NAME, declaration, index)?.length ?? 0;
      index = skipSpace(declaration, index);
      if (declaration.startsWith('#REQUIRED', index) || declaration.startsWith('#IMPLIED', index)) {
        index = past(declaration, index, 'D');
        continue;
      }
      if (declaration.startsWith('#FIXED', index)) index = skipSpace(declaration, index + 6);
      const quote = declaration[index];
      if (quote !== '"' && quote !== "'") return;
      const close = declaration.indexOf(quote, index + 1);
      if (close < 0) return;
      if (!defaults) this.defaults.set(element, (defaults = new Map()));
      if (!defaults.has(attribute)) defaults.set(attribute, declaration.slice(index + 1, close));
      index = close + 1;
    }
  }

  /** A parameter entity used between declarations: its text is read as more declarations. */
  private includeParameter(name: string): void {
    const entity = this.parameter.get(name);
    if (!entity || !('literal' in entity)) return;
    if (this.including.has(entity)) throw new TooLarge();
    const replacement = this.replacement(entity);
    this.add(replacement.length);
    this.including.add(entity);
    this.declarations(replacement, 0, true);
    this.including.delete(entity);
  }

  private entityDeclaration(text: string, at: number): number {
    let index = skipSpace(text, at);
    let table = this.general;
    if (text[index] === '%') {
      table = this.parameter;
      index = skipSpace(text, index + 1);
    }
    const name = readAt(NAME, text, index);
    if (name === undefined) return declarationEnd(text, index);
    index = skipSpace(text, index + name.length);
    const quote = text[index];
    let entity: Entity;
    let end: number;
    if (quote === '"' || quote === "'") {
      const close = text.indexOf(quote, index + 1);
      if (close < 0) return text.length;
      entity = { literal: text.slice(index + 1, close) };
      end = declarationEnd(text, close + 1);
    } else {
      entity = { external: true };
      end = declarationEnd(text, index);
    }
    // The first declaration of a name is the one that counts.
    if (!table.has(name)) table.set(name, entity);
    return end;
  }

  /**
   * An entity's replacement text: its literal with character references and
   * parameter entities expanded, as they are when it is declared.
   */
  private replacement(entity: Entity): string {
    if (!('literal' in entity)) return '';
    const known = this.replacements.get(entity);
    if (known !== undefined) return known;
    const { literal } = entity;
    if (this.building.has(entity)) throw new TooLarge();
    this.building.add(entity);
    let result = '';
    let from = 0;
    for (let index = 0; index < literal.length; index += 1) {
      const char = literal[index];
      if (char !== '&' && char !== '%') continue;
      const reference = char === '&' ? characterReference(literal, index) : namedReference(literal, index, '%');
      if (!reference) continue;
      const inner = 'char' in reference ? reference.char : this.replacement(this.parameter.get(reference.name) ?? { external: true });
      result += literal.slice(from, index) + inner;
      if (result.length > this.limit) throw new TooLarge();
      from = reference.end;
      index = reference.end - 1;
    }
    result += literal.slice(from);
    this.building.delete(entity);
    this.replacements.set(entity, result);
    return result;
  }

  /** The length of a general entity's text once every reference in it is expanded. */
  private expandedLength(name: string): number {
    const known = this.lengths.get(name);
    if (known !== undefined) return known;
    const entity = this.general.get(name);
    if (!entity) return PREDEFINED.has(name) ? 1 : name.length + 2;
    if (this.measuring.has(name)) throw new TooLarge();
    this.measuring.add(name);
    const text = this.replacement(entity);
    let length = text.length;
    for (let index = text.indexOf('&'); index >= 0; index = text.indexOf('&', index + 1)) {
      const reference = characterReference(text, index) ?? namedReference(text, index, '&');
      if (!reference) continue;
      const size = 'char' in reference ? reference.char.length : this.expandedLength(reference.name);
      length += size - (reference.end - index);
      if (length > this.limit) throw new TooLarge();
      index = reference.end - 1;
    }
    this.measuring.delete(name);
    this.lengths.set(name, length);
    return length;
  }

  /**
   * A general entity's text with every reference in it expanded, as the
   * document shows it; only called once `countReferences` has bounded it.
   */
  private expandedText(name: string): string {
    const known = this.texts.get(name);
    if (known !== undefined) return known;
    const entity = this.general.get(name);
    const text = entity ? this.expandGeneral(this.replacement(entity), 0) : `&${name};`;
    this.texts.set(name, text);
    return text;
  }

  /** The text from `from` with each declared general entity expanded. */
  expandGeneral(text: string, from: number): string {
    if (this.general.size === 0) return text.slice(from);
    const parts: string[] = [];
    let copied = from;
    for (let index = text.indexOf('&', from); index >= 0; index = text.indexOf('&', index + 1)) {
      const reference = namedReference(text, index, '&');
      if (!reference || !this.general.has(reference.name)) continue;
      parts.push(text.slice(copied, index), this.expandedText(reference.name));
      copied = reference.end;
      index = reference.end - 1;
    }
    parts.push(text.slice(copied));
    return parts.join('');
  }

  /** Characters the expansions added so far. */
  get expanded(): number {
    return this.total;
  }

  /** Adds the expansion of every declared general entity referenced in the text from `from`. */
  countReferences(text: string, from = 0): void {
    if (this.general.size === 0) return;
    for (let index = text.indexOf('&', from); index >= 0; index = text.indexOf('&', index + 1)) {
      const reference = namedReference(text, index, '&');
      if (reference && this.general.has(reference.name)) this.add(this.expandedLength(reference.name));
    }
  }
}

/** The index just past the `[` that opens the internal subset of the DOCTYPE whose name starts at `at`, if it has one. */
function internalSubset(text: string, at: number): number | undefined {
  const open = findOutsideQuotes(text, at, '[>');
  return open >= 0 && text[open] === '[' ? open + 1 : undefined;
}

/** What the engine's parser reads of an XML text, once its internal entities are expanded. */
export interface ExpandedDocument {
  /** The text after the DOCTYPE's internal subset (the whole text without one), every declared general entity expanded. */
  body: string;
  /** Default attribute values the subset declares, by element name, then attribute name, entities expanded. */
  defaults: Map<string, Map<string, string>>;
  /** Characters the expansions added beyond the references they replace, at most. */
  added: number;
}

/**
 * Reads the entities declared in the XML text's internal DOCTYPE subset and
 * answers the document with them expanded, or undefined when they would
 * expand, where the document uses them, past its own length plus `allowance`
 * characters. Recursive entities count as too large. The text is read once; a
 * document without a DOCTYPE is answered after its prolog.
 */
export function expandEntities(text: string, allowance = ENTITY_EXPANSION_ALLOWANCE): ExpandedDocument | undefined {
  let index = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  // The prolog: only comments, processing instructions and space come before the DOCTYPE.
  for (;;) {
    index = skipSpace(text, index);
    if (text.startsWith('<?', index)) index = past(text, index + 2, '?>');
    else if (text.startsWith('<!--', index)) index = past(text, index + 4, '-->');
    else break;
  }
  const plain = { body: text, defaults: new Map(), added: 0 };
  if (!text.startsWith('<!DOCTYPE', index)) return plain;
  const subset = internalSubset(text, index + 9);
  if (subset === undefined) return plain;
  const expansion = new Expansion(text.length + allowance);
  try {
    const body = expansion.declarations(text, subset);
    expansion.countReferences(text, body);
    const defaults = new Map<string, Map<string, string>>();
    for (const [element, values] of expansion.defaults) {
      defaults.set(element, new Map([...values].map(([name, value]) => [name, expansion.expandGeneral(value, 0)])));
    }
    return { body: expansion.expandGeneral(text, body), defaults, added: expansion.expanded };
  } catch (error) {
    // A RangeError is the stack or the longest string running out on entities
    // nested too deep or expanding too far to follow: refused as well.
    if (error instanceof TooLarge || error instanceof RangeError) return undefined;
    throw error;
  }
}

/** Whether the entities of the XML text's internal DOCTYPE subset expand too far (see `expandEntities`). */
export function entityExpansionTooLarge(text: string, allowance = ENTITY_EXPANSION_ALLOWANCE): boolean {
  return expandEntities(text, allowance) === undefined;
}
