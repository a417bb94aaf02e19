// How much work an SVG picture asks of the web engine, counted from its text
// before the engine is given it.
//
// The engines draw a picture on the page's own thread with no limit of their
// own on the work a small file may ask for: a `<use>` of a group of ten
// `<use>`s, nested a few levels, builds 10^5 shapes from two kilobytes; a
// marker drawn at each vertex of a long path multiplies again; a filter whose
// primitives read each other's results twice is evaluated 2^n times; a long
// run of text is laid out in time growing with its square. Each construct is
// counted here as the engine does the work, against a bound well above what
// real drawings ask for and below what keeps the page from answering within
// a few seconds. A `data:` picture inside the picture is counted by the same
// rules, entities included, into the same totals.
import { dataUrlContent, dataUrlType } from './dataUrls';
import { markupText } from './pictureText';
import { readSvgDocument, TooManyElements, type SvgDocument } from './svgDocument';
import { ENTITY_EXPANSION_ALLOWANCE, expandEntities } from './svgEntities';
import { filterWork, markerPositions, shapeVertices } from './svgShapes';
import { cssText, emptySheetReading, readDeclarations, readStyleSheet, REFERENCING_PROPERTIES, referencedId, type ReferencingProperty, type SheetReading } from './svgStyles';

/**
 * The bounds. "Real drawings" are tens of thousands of SVGs (icon sets, clip
 * art, drawing-program files, test suites); the times are the desktop engine's
 * and Chromium's to show a 220-pixel picture, measured on a shared machine.
 */
export const SVG_WORK_LIMITS = {
  /** Elements in the file, nested pictures' included. Real drawings: at most about 16,000. 50,000 took 1.5 s, 100,000 about 3 s. */
  elements: 100_000,
  /**
   * Elements painted, each time painted: in place, through `<use>`, and as
   * clip paths, masks and pattern tiles, which nested in each other multiply
   * as uses do. Real drawings: at most about 18,000.
   */
  drawn: 150_000,
  /**
   * Shapes, text and images painted through `<use>` (of a `<symbol>` too),
   * nested, each time painted. Real drawings: at most about 3,000. 10,000
   * took 0.8 to 2.1 s; 25,000 2.6 to 8 s; 10^5 9 to 25 s and 1.3 to 1.7 GB.
   */
  referenced: 10_000,
  /**
   * Elements the engines build for every `<use>` in the file, those in
   * definitions that are never painted included. Real drawings: at most
   * about 2,400. 10,000 shapes painted through nested groups of ten uses,
   * which still showed within about 2 s, count about 65,000 here.
   */
  cloned: 100_000,
  /**
   * Elements painted as markers, at every vertex, nested markers' included.
   * Real drawings: at most about 34,000 vertices carrying markers. 100,000
   * took 0.6 to 1 s; 330,000 in nested markers 1 to 2.9 s.
   */
  markers: 100_000,
  /**
   * The sum over the runs of text painted of the square of their length, a
   * run being the text between two tags. A run of 3,000 characters took the
   * desktop engine 1.5 s, 5,000 2.3 to 4 s, 10,000 9 to 14 s; tens of runs of
   * a hundred characters take it no time. Real drawings: at most 865 in one
   * run, about 5,600,000 in one file.
   */
  text: 16_000_000,
  /**
   * The work of one use of one filter, in octaves of noise (see
   * `primitiveWeight`), each primitive as often as it is evaluated. Real
   * drawings: 11 primitives, 8 octaves. The desktop engine took 0.5 s on
   * 1,000 octaves and never finished 10^6; 2^20 evaluations took it 1.3 s.
   */
  filterUse: 1_000,
  /** The same, over every filtered element painted: an 11-primitive filter on 1,000 shapes took 0.2 to 0.4 s, on 10,000 1.3 to 4.2 s. */
  filter: 50_000,
  /**
   * Selectors tried on elements, each element against those filed under
   * its id, classes and name and the universal ones. 10^7 tries took 1.2 to
   * 1.4 s, 10^8 8 to 11 s.
   */
  style: 20_000_000,
  /**
   * `:has()` selectors times the elements each one reads: every element and
   * its ancestors. Real drawings hold none; 10^6 took 0.6 s, 10^7 1 to 2.7 s.
   */
  has: 4_000_000,
  /** Animations running, each time painted. Real drawings: at most 2. */
  animations: 100,
  /** `data:` pictures and style sheets inside pictures, one in another. Real drawings: one level, in a handful of test files. */
  nesting: 4,
  /**
   * Distinct `data:` pictures inside a picture, each read here as a document
   * of its own: tens of thousands of tiny ones would take this reading
   * seconds. Real drawings hold a few.
   */
  pictures: 1_000,
} as const;

export type SvgWorkLimit = keyof typeof SVG_WORK_LIMITS;
const MEASURES = ['referenced', 'cloned', 'markers', 'drawn', 'text', 'filter', 'animations'] as const;
type Measure = (typeof MEASURES)[number];

/** What a picture asks for: every bounded figure but the per-use and nesting ones. */
export type SvgWork = Record<Exclude<SvgWorkLimit, 'filterUse' | 'nesting' | 'pictures'>, number>;
export type SvgVerdict = { work: SvgWork } | { refused: SvgWorkLimit | 'entities' };

class Refused extends Error {
  constructor(readonly reason: SvgWorkLimit | 'entities') {
    super(reason);
  }
}

// Each element's figures, in one row of a table: the measures, then the
// shapes, text and images it paints and the elements its subtree holds once
// every `<use>` in it is built.
const ROW = MEASURES.length + 2;
const [REFERENCED, CLONED, MARKERS, DRAWN, TEXT, FILTER, ANIMATIONS_RUNNING, GRAPHICS, INSTANCES] = Array.from({ length: ROW }, (_, index) => index);
type Cost = Record<Measure, number> & { graphics: number };
const NOTHING: Cost = { drawn: 0, referenced: 0, cloned: 0, markers: 0, text: 0, filter: 0, animations: 0, graphics: 0 };

/** Elements never painted where they stand: only through a reference, if at all. */
const RESOURCES: ReadonlySet<string> = new Set([
  'defs', 'symbol', 'marker', 'pattern', 'clipPath', 'mask', 'linearGradient', 'radialGradient', 'filter', 'style', 'script',
  'title', 'desc', 'metadata', 'font', 'font-face', 'cursor', 'view',
]);
const ANIMATIONS: ReadonlySet<string> = new Set(['animate', 'set', 'animateTransform', 'animateMotion', 'animateColor']);
const MARKABLE: ReadonlySet<string> = new Set(['path', 'line', 'polyline', 'polygon']);
const PAINTED: ReadonlySet<string> = new Set(['path', 'rect', 'circle', 'ellipse', 'line', 'polyline', 'polygon', 'text', 'tspan', 'textPath']);
/** What counts as painted through a reference: shapes, text and images, not the groups around them. */
const GRAPHICS_ELEMENTS: ReadonlySet<string> = new Set([...PAINTED, 'image', 'foreignObject']);
const INHERITED = ['marker-start', 'marker-mid', 'marker-end', 'fill', 'stroke'] as const;
const MARKERS_SET = ['marker-start', 'marker-mid', 'marker-end'] as const;
const NO_PROPERTIES: ReadonlyMap<ReferencingProperty, string | null> = new Map();
/** The presentation attributes that may reference another element. */
const REFERENCING: ReadonlySet<string> = new Set(REFERENCING_PROPERTIES);

/** Whether an element paints something itself: not a filter primitive, gradient stop, animation or resource. */
function paintsItself(name: string): boolean {
  return !(name.startsWith('fe') || name === 'stop' || ANIMATIONS.has(name) || name === 'mpath' || RESOURCES.has(name));
}

const MARKER = new Set(['marker']);
const PATTERN = new Set(['pattern']);
const FILTER_ELEMENT = new Set(['filter']);
const CLIP_PATH = new Set(['clipPath']);
const MASK = new Set(['mask']);

/** `use`: built anew and painted; `marker`: painted at each vertex; `resource`: painted for the element (clip, mask, pattern, filter image). */
type Reference = { target: number; times: number; through: 'use' | 'marker' | 'resource' };
const NO_REFERENCES: Reference[] = [];

/** One picture's elements with the properties each sets or inherits, and what its style sheets give every element. */
class Picture {
  private readonly properties: ReadonlyMap<ReferencingProperty, string | null>[];
  private readonly animated: Uint8Array;
  /** Ids that a style sheet, or a `<use>` passing its properties on to what it builds, gives every element. */
  private readonly everywhere = new Map<ReferencingProperty, Set<string>>();
  private readonly ids: Map<string, number>;
  /** `paintsItself` of each element name the picture uses. */
  private readonly paints = new Map<string, boolean>();

  constructor(
    readonly document: SvgDocument,
    sheets: SheetReading,
  ) {
    for (const [property, ids] of sheets.references) this.everywhere.set(property, new Set(ids));
    this.properties = new Array(document.size);
    this.animated = new Uint8Array(document.size);
    for (let index = 0; index < document.size; index += 1) this.readProperties(index);
    this.ids = this.referencedIds();
  }

  private readProperties(index: number): void {
    const { document } = this;
    let own: Map<ReferencingProperty, string | null> | undefined;
    const set = (property: ReferencingProperty, value: string | undefined) => {
      const id = referencedId(value);
      if (id !== undefined) (own ??= new Map()).set(property, id);
    };
    let style: string | undefined;
    document.forEachAttribute(index, (name, value) => {
      if (name === 'style') style = value;
      else if (name === 'marker') for (const property of MARKERS_SET) set(property, value);
      else if (REFERENCING.has(name)) set(name as ReferencingProperty, value);
    });
    let animated = false;
    if (style !== undefined) {
      const css = cssText(style);
      // Only a URL or an animation matters here; most style attributes hold neither.
      if (/url\(|animation/i.test(css)) {
        // A style attribute wins over the presentation attributes.
        const declarations = readDeclarations(css);
        for (const [property, value] of declarations.values) set(property, value);
        animated = declarations.animated;
      }
    }
    const parentIndex = document.parents[index];
    const parent = parentIndex >= 0 ? this.properties[parentIndex] : NO_PROPERTIES;
    if (own) for (const property of INHERITED) if (!own.has(property) && parent.has(property)) own.set(property, parent.get(property)!);
    // An element that sets nothing shares its parent's properties.
    this.properties[index] = own ?? parent;
    this.animated[index] = animated ? 1 : 0;
    if (document.name(index) === 'use' && own) {
      for (const property of INHERITED) {
        const id = own.get(property);
        if (!id) continue;
        let ids = this.everywhere.get(property);
        if (!ids) this.everywhere.set(property, (ids = new Set()));
        ids.add(id);
      }
    }
  }

  /**
   * The element each referenced id names: the first that carries it, as a
   * fragment reference finds it. Only referenced ids are looked up: a
   * drawing names thousands of elements and references a few.
   */
  private referencedIds(): Map<string, number> {
    const wanted = new Set<string>();
    for (const ids of this.everywhere.values()) for (const id of ids) wanted.add(id);
    const { document } = this;
    let last: ReadonlyMap<ReferencingProperty, string | null> | undefined;
    for (let index = 0; index < document.size; index += 1) {
      const href = document.attribute(index, 'href')?.trim();
      if (href?.startsWith('#')) wanted.add(href.slice(1));
      const properties = this.properties[index];
      // Inherited properties are shared: each set is read once.
      if (properties === last) continue;
      last = properties;
      for (const id of properties.values()) if (id) wanted.add(id);
    }
    const found = new Map<string, number>();
    if (wanted.size === 0) return found;
    for (let index = 0; index < document.size; index += 1) {
      const id = document.attribute(index, 'id');
      if (id !== undefined && wanted.has(id) && !found.has(id)) found.set(id, index);
    }
    return found;
  }

  private idsOf(index: number, property: ReferencingProperty): string[] {
    const own = this.properties[index].get(property);
    const everywhere = this.everywhere.get(property);
    if (!everywhere) return own ? [own] : [];
    return own ? [...everywhere, own] : [...everywhere];
  }

  /** What an element references, and how often it paints each. */
  references(index: number): Reference[] {
    const { document } = this;
    if (this.properties[index].size === 0 && this.everywhere.size === 0 && document.attribute(index, 'href') === undefined) return NO_REFERENCES;
    const found: Reference[] = [];
    const add = (id: string, names: ReadonlySet<string> | undefined, times: number, through: Reference['through']) => {
      const target = this.ids.get(id);
      if (target !== undefined && times > 0 && (!names || names.has(document.name(target)))) found.push({ target, times, through });
    };
    const name = document.name(index);
    const href = document.attribute(index, 'href')?.trim();
    if (href?.startsWith('#')) {
      if (name === 'use') add(href.slice(1), undefined, 1, 'use');
      // A filter image paints the element; a pattern or filter takes another's content when it has none.
      else if (name === 'feImage' || name === 'pattern' || name === 'filter') add(href.slice(1), undefined, 1, 'resource');
    }
    if (MARKABLE.has(name)) {
      // Vertices are counted only on a shape that carries a marker.
      let vertices: number | undefined;
      for (const property of MARKERS_SET) {
        for (const id of this.idsOf(index, property)) add(id, MARKER, markerPositions(property, (vertices ??= shapeVertices(document, index))), 'marker');
      }
    }
    if (PAINTED.has(name)) for (const property of ['fill', 'stroke'] as const) for (const id of this.idsOf(index, property)) add(id, PATTERN, 1, 'resource');
    if (paintsItself(name) || name === 'use') {
      for (const id of this.idsOf(index, 'filter')) add(id, FILTER_ELEMENT, 1, 'resource');
      for (const id of this.idsOf(index, 'clip-path')) add(id, CLIP_PATH, 1, 'resource');
      for (const id of this.idsOf(index, 'mask')) add(id, MASK, 1, 'resource');
    }
    return found;
  }

  /** Writes what an element costs by itself, before its children and references, into its row. */
  own(index: number, rows: Float64Array, at: number): void {
    const name = this.document.name(index);
    let paints = this.paints.get(name);
    if (paints === undefined) this.paints.set(name, (paints = paintsItself(name)));
    rows[at + DRAWN] = paints ? 1 : 0;
    rows[at + GRAPHICS] = GRAPHICS_ELEMENTS.has(name) ? 1 : 0;
    rows[at + INSTANCES] = 1;
    if (name === 'text') rows[at + TEXT] = this.document.textRuns.get(index) ?? 0;
    else if (name === 'filter') {
      const work = filterWork(this.document, index);
      if (!(work <= SVG_WORK_LIMITS.filterUse)) throw new Refused('filterUse');
      rows[at + FILTER] = work;
    }
    rows[at + ANIMATIONS_RUNNING] = (ANIMATIONS.has(name) ? 1 : 0) + this.animated[index];
  }
}

function check(row: ArrayLike<number>, at = 0): void {
  MEASURES.forEach((measure, offset) => {
    if (!(row[at + offset] <= SVG_WORK_LIMITS[measure])) throw new Refused(measure);
  });
}

/**
 * Adds `times` the figures `source` holds at `from` to `rows` at `at`, as
 * the engine does the work: a child's figures as they are; a `<use>` builds
 * its target anew and paints it, so what it paints counts as referenced and
 * what it builds as cloned; a marker's content is painted at each vertex; a
 * resource is painted for the element.
 */
function addRow(rows: Float64Array, at: number, source: ArrayLike<number>, from: number, times: number, through: Reference['through'] | 'child'): void {
  const painted = source[from + DRAWN];
  if (through === 'marker') rows[at + MARKERS] += times * (painted + source[from + MARKERS]);
  else {
    rows[at + DRAWN] += times * painted;
    rows[at + GRAPHICS] += times * source[from + GRAPHICS];
    rows[at + MARKERS] += times * source[from + MARKERS];
    rows[at + REFERENCED] += times * (through === 'use' ? source[from + GRAPHICS] : source[from + REFERENCED]);
  }
  // Uses inside a marker or a resource are built once, where they stand.
  if (through === 'child') rows[at + CLONED] += source[from + CLONED];
  if (through === 'use') rows[at + CLONED] += times * source[from + INSTANCES];
  if (through === 'child' || through === 'use') rows[at + INSTANCES] += times * source[from + INSTANCES];
  rows[at + TEXT] += times * source[from + TEXT];
  rows[at + FILTER] += times * source[from + FILTER];
  rows[at + ANIMATIONS_RUNNING] += times * source[from + ANIMATIONS_RUNNING];
}

/** Adds what a resource child holds to its parent: only its instances and the uses built inside it. */
function addResourceChild(rows: Float64Array, at: number, from: number): void {
  rows[at + CLONED] += rows[from + CLONED];
  rows[at + INSTANCES] += rows[from + INSTANCES];
}

const asRow = (cost: Cost) => [...MEASURES.map((measure) => cost[measure]), cost.graphics, 0];

/**
 * What drawing the picture costs, each element once for every time it is
 * painted or built, walked without recursion. A reference back to an element
 * still being counted (a cycle) adds nothing, as the engines draw nothing
 * more for it.
 */
function pictureCost(picture: Picture, nested: (url: string) => Cost): Cost {
  const { document } = picture;
  const { parents, firstChildren, nextSiblings, dataUrls } = document;
  const rows = new Float64Array(document.size * ROW);
  // 0: not reached, 1: being counted, 2: counted.
  const state = new Uint8Array(document.size);
  const referencesOf: Reference[][] = new Array(document.size);
  const stack: number[] = [];
  const total = new Float64Array(ROW);
  for (let root = 0; root < document.size; root += 1) {
    if (parents[root] >= 0) continue;
    stack.push(root);
    while (stack.length > 0) {
      const index = stack[stack.length - 1];
      if (state[index] === 2) {
        stack.pop();
        continue;
      }
      if (state[index] === 0) {
        state[index] = 1;
        const references = picture.references(index);
        referencesOf[index] = references;
        const before = stack.length;
        for (let child = firstChildren[index]; child >= 0; child = nextSiblings[child]) if (state[child] === 0) stack.push(child);
        for (const { target } of references) if (state[target] === 0) stack.push(target);
        // A leaf is counted at once.
        if (stack.length > before) continue;
      }
      stack.pop();
      const at = index * ROW;
      picture.own(index, rows, at);
      // A child or target still being counted is one this element lies inside: a cycle.
      for (let child = firstChildren[index]; child >= 0; child = nextSiblings[child]) {
        if (state[child] !== 2) continue;
        if (RESOURCES.has(document.name(child))) addResourceChild(rows, at, child * ROW);
        else addRow(rows, at, rows, child * ROW, 1, 'child');
      }
      for (const { target, times, through } of referencesOf[index]) if (state[target] === 2) addRow(rows, at, rows, target * ROW, times, through);
      for (const url of dataUrls.get(index) ?? []) addRow(rows, at, asRow(nested(url)), 0, 1, 'resource');
      // Checked only in the total: definitions that nothing paints cost nothing but their building.
      state[index] = 2;
    }
    addRow(total, 0, rows, root * ROW, 1, 'child');
  }
  return { ...(Object.fromEntries(MEASURES.map((measure, offset) => [measure, total[offset]])) as Record<Measure, number>), graphics: total[GRAPHICS] };
}

/**
 * Selectors tried on the picture's elements: each element against those
 * filed under its id, its classes and its name, and the universal ones;
 * elements built for a `<use>` against the universal ones.
 */
function selectorTries(document: SvgDocument, sheets: SheetReading, cloned: number): number {
  const { universal, byId, byClass, byName } = sheets.selectors;
  if (universal === 0 && byId.size === 0 && byClass.size === 0 && byName.size === 0) return 0;
  let tries = universal * cloned;
  for (let index = 0; index < document.size; index += 1) {
    const id = byId.size > 0 ? document.attribute(index, 'id') : undefined;
    tries += universal + (byName.get(document.name(index)) ?? 0) + (id !== undefined ? (byId.get(id) ?? 0) : 0);
    const classes = byClass.size > 0 ? document.attribute(index, 'class') : undefined;
    if (classes === undefined) continue;
    if (!/[ \t\r\n\f]/.test(classes)) tries += byClass.get(classes) ?? 0;
    else for (const name of classes.split(/[ \t\r\n\f]+/)) if (name !== '') tries += byClass.get(name) ?? 0;
  }
  return tries;
}

/** State shared by a picture and every picture nested in it: one running total. */
interface Context {
  allowance: number;
  elements: number;
  /** Elements built for `<use>`s in every picture: each picture is built once, however often it is painted. */
  cloned: number;
  /** Pictures read inside the picture. */
  pictures: number;
  depth: number;
  nested: Map<string, Cost>;
  style: number;
  has: number;
}

/** Reads the style sheets, those imported or linked as `data:` URLs included. */
function readSheets(document: SvgDocument, context: Context): SheetReading {
  const reading = emptySheetReading();
  const imported = (url: string, level: number) => {
    if (dataUrlType(url) !== 'text/css') return;
    if (level > SVG_WORK_LIMITS.nesting) throw new Refused('nesting');
    const content = dataUrlContent(url);
    if (content) readStyleSheet(new TextDecoder().decode(content.bytes), reading, (inner) => imported(inner, level + 1));
  };
  for (const sheet of document.styleSheets) readStyleSheet(sheet, reading, (url) => imported(url, context.depth + 1));
  for (const url of document.styleLinks) imported(url, context.depth + 1);
  // A sheet linked from the markup, as an HTML link inside a foreign object links one.
  for (const urls of document.dataUrls.values()) for (const url of urls) imported(url, context.depth + 1);
  return reading;
}

function measure(text: string, context: Context): Cost {
  const expanded = expandEntities(text, context.allowance);
  if (!expanded) throw new Refused('entities');
  context.allowance -= Math.max(0, expanded.added - text.length);
  let document: SvgDocument;
  try {
    document = readSvgDocument(expanded.body, SVG_WORK_LIMITS.elements - context.elements, expanded.defaults);
  } catch (error) {
    if (error instanceof TooManyElements) throw new Refused('elements');
    throw error;
  }
  context.elements += document.size;
  const sheets = readSheets(document, context);
  const nested = (url: string): Cost => {
    let cost = context.nested.get(url);
    if (cost === undefined) {
      cost = nestedCost(url, context);
      context.nested.set(url, cost);
    }
    return cost;
  };
  const total = pictureCost(new Picture(document, sheets), nested);
  // What the sheets give every element: their animations and the pictures they paint.
  const { drawn } = total;
  total.animations += sheets.animatedRules * drawn;
  for (const url of sheets.dataUrls) {
    const cost = nested(url);
    for (const each of MEASURES) total[each] += drawn * cost[each];
    total.graphics += drawn * cost.graphics;
  }
  check(asRow(total));
  context.cloned += total.cloned;
  if (!(context.cloned <= SVG_WORK_LIMITS.cloned)) throw new Refused('cloned');
  context.style += selectorTries(document, sheets, total.cloned);
  if (!(context.style <= SVG_WORK_LIMITS.style)) throw new Refused('style');
  context.has += sheets.hasSelectors * (document.depthSum + total.cloned);
  if (!(context.has <= SVG_WORK_LIMITS.has)) throw new Refused('has');
  return total;
}

/** A `data:` URL inside a picture: markup is measured as a picture; anything else costs nothing here. */
function nestedCost(url: string, context: Context): Cost {
  const content = dataUrlContent(url);
  const text = content && markupText(content.bytes, content.type);
  if (!text) return NOTHING;
  if (context.depth + 1 > SVG_WORK_LIMITS.nesting) throw new Refused('nesting');
  context.pictures += 1;
  if (context.pictures > SVG_WORK_LIMITS.pictures) throw new Refused('pictures');
  context.depth += 1;
  try {
    return measure(text, context);
  } finally {
    context.depth -= 1;
  }
}

/** The work an SVG's text asks for, or the first bound it passes. */
export function svgWork(text: string): SvgVerdict {
  const context: Context = { allowance: ENTITY_EXPANSION_ALLOWANCE, elements: 0, cloned: 0, pictures: 0, depth: 0, nested: new Map(), style: 0, has: 0 };
  try {
    const { graphics: _graphics, ...cost } = measure(text, context);
    return { work: { ...cost, elements: context.elements, cloned: context.cloned, style: context.style, has: context.has } };
  } catch (error) {
    if (error instanceof Refused) return { refused: error.reason };
    // The stack or the longest string running out on a picture too deep to follow.
    if (error instanceof RangeError) return { refused: 'nesting' };
    throw error;
  }
}

/** Whether an SVG's text asks for more work than the page can give it and still answer. */
export function svgTooCostly(text: string): boolean {
  return 'refused' in svgWork(text);
}
