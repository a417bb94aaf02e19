import { isSpace } from './whitespace';
import { createTable, DEFAULT_TABLE_SIZE, type TableModel } from './table';

export interface BuiltinPort {
  id: string;
  name: string;
  type: 'int' | 'float' | 'string' | 'list' | 'dictionary' | 'bytes';
}

/** A built-in node file as shipped, before the reader has seen it. */
export interface BuiltinDefinitionSource {
  format: 'kelvaris-node';
  version: 1;
  id: string;
  title: string;
  /** Only the built-in list holds it; the node reader drops it. */
  titleZh?: string;
  kind: 'io' | 'comment' | 'image' | 'table' | 'dot';
  glyph: string;
  color: string;
  opacity: 1;
  inputs: BuiltinPort[];
  outputs: BuiltinPort[];
  table?: TableModel;
  tableSize?: { width: number; height: number };
}

export interface BuiltinLibraryFile {
  group: string;
  path: string;
  definition: BuiltinDefinitionSource;
}

export const DUPLICATE_NODE_NAME_MESSAGE = '节点库中已有同名节点，请使用其他名称。';

const BASIC = 'Basic';

function port(id: string, name: string, type: BuiltinPort['type']): BuiltinPort {
  return { id, name, type };
}

function builtin(
  file: string,
  fields: Omit<BuiltinDefinitionSource, 'format' | 'version' | 'opacity'>,
): BuiltinLibraryFile {
  return {
    group: BASIC,
    path: `${BASIC}/${file}`,
    definition: { format: 'kelvaris-node', version: 1, opacity: 1, ...fields },
  };
}

export const builtinLibrary: { readonly folders: readonly string[]; readonly files: readonly BuiltinLibraryFile[] } = {
  folders: [BASIC],
  files: [
    builtin('01-source.json', {
      id: 'source', title: 'Data Source', titleZh: '数据源', kind: 'io', glyph: 'source', color: '#7faaf5',
      inputs: [],
      outputs: [port('rows', 'Records', 'list'), port('metadata', 'Metadata', 'dictionary')],
    }),
    builtin('02-parameters.json', {
      id: 'parameters', title: 'Parameters', titleZh: '参数配置', kind: 'io', glyph: 'sliders', color: '#eeb76b',
      inputs: [],
      outputs: [port('limit', 'Count', 'int'), port('settings', 'Settings', 'dictionary')],
    }),
    builtin('03-filter.json', {
      id: 'filter', title: 'Filter Records', titleZh: '筛选记录', kind: 'io', glyph: 'filter', color: '#6edec4',
      inputs: [port('rows', 'Records', 'list'), port('limit', 'Limit', 'int'), port('condition', 'Condition', 'string')],
      outputs: [port('result', 'Result', 'list')],
    }),
    builtin('04-merge.json', {
      id: 'merge', title: 'Merge Data', titleZh: '合并数据', kind: 'io', glyph: 'merge', color: '#ae96f7',
      inputs: [port('rows', 'Records', 'list'), port('settings', 'Settings', 'dictionary')],
      outputs: [port('result', 'Result', 'list')],
    }),
    builtin('05-math.json', {
      id: 'math', title: 'Numeric Operation', titleZh: '数值计算', kind: 'io', glyph: 'math', color: '#eeb76b',
      inputs: [port('left', 'Value A', 'float'), port('right', 'Value B', 'float')],
      outputs: [port('result', 'Result', 'float')],
    }),
    builtin('06-output.json', {
      id: 'output', title: 'Output', titleZh: '结果输出', kind: 'io', glyph: 'output', color: '#ee8ba4',
      inputs: [port('result', 'Result', 'list'), port('note', 'Note', 'string')],
      outputs: [],
    }),
    builtin('07-comment.json', {
      id: 'comment', title: 'Comment', kind: 'comment', glyph: 'comment', color: '#eeb76b',
      inputs: [port('comment-in', '', 'string')],
      outputs: [port('comment-out', '', 'string')],
    }),
    builtin('08-image.json', {
      id: 'image', title: 'Image', titleZh: '图片节点', kind: 'image', glyph: 'image', color: '#ae96f7',
      inputs: [port('image-in', 'Image', 'bytes')],
      outputs: [port('image-out', 'Image', 'bytes')],
    }),
    builtin('09-table.json', {
      id: 'table', title: 'Table', titleZh: '表格节点', kind: 'table', glyph: 'table', color: '#6edec4',
      inputs: [port('table-in', 'Records', 'list')],
      outputs: [port('table-out', 'Records', 'list')],
      tableSize: { ...DEFAULT_TABLE_SIZE },
      table: createTable(),
    }),
    builtin('10-dot.json', {
      id: 'dot', title: 'Dot', kind: 'dot', glyph: 'dot', color: '#6edec4',
      inputs: [port('dot-in', '', 'list')],
      outputs: [port('dot-out', '', 'list')],
    }),
  ],
};

// White space removed around names: the Unicode White_Space characters plus the
// byte-order mark. Spelled out rather than String#trim, which misses U+0085; the
// host strips exactly this set too. A loop, not a regular expression: an
// end-anchored expression rescans every inner run of blanks.
function isEdgeSpace(code: number): boolean {
  return code === 0x85 || isSpace(code);
}

function trimEdgeSpace(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isEdgeSpace(text.charCodeAt(start))) start += 1;
  while (end > start && isEdgeSpace(text.charCodeAt(end - 1))) end -= 1;
  return text.slice(start, end);
}

/**
 * Lower-casing character by character: toLowerCase is locale-independent but
 * applies a final-sigma rule that depends on the neighbours; a plain capital
 * sigma first keeps the result equal to the host's per-character mapping.
 */
function lowerCase(text: string): string {
  return text.replace(/\u03a3/g, '\u03c3').toLowerCase();
}

export function nameKey(name: string): string {
  return lowerCase(trimEdgeSpace(name));
}

const SYSTEM_NODE_IDS: ReadonlySet<string> = new Set(builtinLibrary.files.map((file) => file.definition.id));
const BUILTIN_FOLDER_NAMES: ReadonlySet<string> = new Set(builtinLibrary.folders.map(lowerCase));
const RESERVED_NAME_KEYS: ReadonlySet<string> = new Set(
  builtinLibrary.files.flatMap(({ definition }) =>
    definition.titleZh === undefined ? [nameKey(definition.title)] : [nameKey(definition.title), nameKey(definition.titleZh)],
  ),
);

/** Chinese titles of the built-ins by id. */
export const SYSTEM_TITLES_ZH: ReadonlyMap<string, string> = new Map(
  builtinLibrary.files.flatMap(({ definition }) =>
    definition.titleZh === undefined ? [] : [[definition.id, definition.titleZh] as const],
  ),
);

export function isSystemNodeId(id: string): boolean {
  return SYSTEM_NODE_IDS.has(id);
}

export function isBuiltinFolderPath(path: string): boolean {
  const slash = path.indexOf('/');
  return BUILTIN_FOLDER_NAMES.has(lowerCase(slash < 0 ? path : path.slice(0, slash)));
}

/** The name is a built-in title, or the title of one of the given definitions, up to case and edge white space. */
export function isReservedNodeTitle(name: string, items: Iterable<{ readonly title: string }> = []): boolean {
  const key = nameKey(name);
  if (RESERVED_NAME_KEYS.has(key)) return true;
  for (const item of items) if (nameKey(item.title) === key) return true;
  return false;
}
