import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { exceedsJsonDepth, parseGraph, parseNodeDefinition, parseProjectText } from './read';
import { MAX_GRAPH_DEPTH, MAX_JSON_DEPTH } from './records';
import { nestedProject, port, project, task, template, wire } from './fixtures.testing';
import { createProjectWriter, serializeNodeDefinition, serializeProject } from './write';
import { graphNodeSchema } from './schemas';

const fixture = (name: string) => readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8');

describe('serializeProject', () => {
  it('writes a project it read byte for byte, pretty and compact', () => {
    const text = fixture('project.json');
    const read = parseProjectText(text);
    expect(serializeProject(read, true)).toBe(text);
    expect(serializeProject(read)).toBe(JSON.stringify(JSON.parse(text)));
  });

  it('writes the top-level keys in the fixed order with no final line feed', () => {
    const written = serializeProject({ ...project({ viewport: { x: 1, y: 2, zoom: 1 } }), title: 'Main', name: 'N' }, true);
    expect(Object.keys(JSON.parse(written))).toEqual([
      'title',
      'nodes',
      'edges',
      'viewport',
      'format',
      'version',
      'name',
      'templates',
      'libraryGroups',
      'customColors',
      'canvases',
    ]);
    expect(written.startsWith('{\n  "title": "Main",')).toBe(true);
    expect(written.endsWith('}')).toBe(true);
  });

  it('drops canvas-only and unknown keys and fills data defaults', () => {
    const node = { ...task('t'), selected: true, extra: 1 };
    const { format: _f, version: _v, ...data } = node.data;
    const written = JSON.parse(serializeProject(project({ nodes: [{ ...node, data } as never] })));
    expect(written.nodes[0]).toEqual({ ...task('t') });
  });
});

describe('createProjectWriter', () => {
  const read = () => parseProjectText(fixture('project.json'));

  it('writes what serializeProject writes, before and after edits, with its failures', () => {
    const write = createProjectWriter();
    const first = read();
    const moved = { ...first, nodes: first.nodes.map((node, index) => (index === 0 ? { ...node, position: { x: 5, y: 6 }, selected: true } : node)) };
    const withCanvas = { ...moved, title: 'Main', viewport: { x: 1, y: 2, zoom: 1 }, canvases: [{ id: 'c', title: 'Other', graph: { nodes: [task('t')], edges: [] } }] };
    for (const version of [first, moved, withCanvas, project({ customColors: ['#ABCDEF'] })]) expect(write(version)).toBe(serializeProject(version));
    expect(() => write(nestedProject(MAX_GRAPH_DEPTH + 1))).toThrow('项目内容不完整，或包含无效的节点、端口或视图。');
  });

  it('answers the text as a JSON string when asked, quoting piece by piece as JSON quotes the whole', () => {
    const plain = createProjectWriter();
    const quoted = createProjectWriter(true);
    const first = read();
    // Quotes, back-slashes, control characters, a lone surrogate, a pair and text beyond Latin.
    const awkward = project({
      name: 'a "b" \\ c\n\t\u0001',
      nodes: [task('x', { title: '\ud800 lone, 😀 pair, 节点' }), task('y', { note: '"\\\u001f' })],
      viewport: { x: 1, y: 2, zoom: 1 },
    });
    const edited = { ...awkward, nodes: awkward.nodes.map((node, index) => (index === 0 ? { ...node, position: { x: 9, y: 9 } } : node)) };
    for (const version of [first, awkward, edited]) {
      expect(quoted(version)).toBe(JSON.stringify(serializeProject(version)));
      expect(JSON.parse(quoted(version))).toBe(plain(version));
    }
    expect(() => quoted(nestedProject(MAX_GRAPH_DEPTH + 1))).toThrow('项目内容不完整，或包含无效的节点、端口或视图。');
  });

  it('checks and writes again only the nodes an edit replaced', () => {
    const write = createProjectWriter();
    const first = read();
    write(first);
    const parse = vi.spyOn(graphNodeSchema, 'parse');
    const selected = { ...first, nodes: first.nodes.map((node, index) => (index === 1 ? { ...node, selected: true } : node)) };
    expect(write(selected)).toBe(serializeProject(first));
    expect(parse).toHaveBeenCalledTimes(1);
    parse.mockRestore();
  });

  it('keeps the plain text when edits select, rename, move, add, drop and reorder nodes across its runs', () => {
    const nodes = ['a', 'b', 'c', 'd', 'e'].map((id) => task(id));
    const base = project({ nodes, edges: [] });
    const withNodes = (list: typeof nodes) => ({ ...base, nodes: list });
    const versions = [
      base,
      // The same text from new records, then the same lists under another name.
      withNodes(nodes.map((node, index) => (index === 1 ? { ...node, selected: true } : node))),
      { ...withNodes(nodes.map((node, index) => (index === 1 ? { ...node, selected: true } : node))), name: 'Renamed' },
      withNodes(nodes.map((node, index) => (index === 3 ? { ...node, position: { x: 7, y: 8 } } : node))),
      withNodes([task('first'), ...nodes]),
      withNodes(nodes.filter((node) => node.id !== 'b')),
      withNodes([...nodes].reverse()),
      withNodes([]),
      withNodes(nodes.slice(0, 4)),
      base,
    ];
    for (const asString of [false, true]) {
      const write = createProjectWriter(asString, 2);
      for (const version of versions) {
        const plain = serializeProject(version);
        expect(write(version)).toBe(asString ? JSON.stringify(plain) : plain);
      }
    }
  });

  it('writes ahead only while asked, and the text written afterwards is the plain one', () => {
    const write = createProjectWriter(true);
    const first = read();
    const parse = vi.spyOn(graphNodeSchema, 'parse');
    let allowed = 1;
    expect(write.prepare(first, () => allowed-- > 0)).toBe(false);
    expect(parse).toHaveBeenCalledTimes(1);
    expect(write.prepare(first, () => true)).toBe(true);
    const checkedAhead = parse.mock.calls.length;
    expect(checkedAhead).toBe(first.nodes.length);
    expect(write(first)).toBe(JSON.stringify(serializeProject(first)));
    expect(parse).toHaveBeenCalledTimes(checkedAhead);
    // Nothing left: it asks for no time at all.
    expect(write.prepare(first, () => { throw new Error('asked for time'); })).toBe(true);
    parse.mockRestore();
  });

  it('gets on in slices that run short of time, writing the plain text at the end', () => {
    const write = createProjectWriter(true);
    const first = read();
    const parse = vi.spyOn(graphNodeSchema, 'parse');
    // Every other slice has no time left when it starts.
    let slices = 0;
    while (!write.prepare(first, () => (slices += 1) % 2 === 0)) expect(slices).toBeLessThan(4 * first.nodes.length);
    expect(parse).toHaveBeenCalledTimes(first.nodes.length);
    expect(write(first)).toBe(JSON.stringify(serializeProject(first)));
    parse.mockRestore();
  });

  it('writes the project after a failed write as it is, not as the last one written', () => {
    const nodes = [task('a'), task('b')];
    const first = project({ nodes, edges: [] });
    const moved = [nodes[0], { ...nodes[1], position: { x: 3, y: 4 } }];
    // The nodes of the failed write, with the wires of the last good one.
    const fixed = { ...first, nodes: moved };
    for (const asString of [false, true]) {
      const write = createProjectWriter(asString, 1);
      write(first);
      expect(() => write({ ...fixed, edges: [{ ...wire('w', 'a', 'out', 'b', 'in'), arrow: 'sideways' as never }] })).toThrow();
      expect(write(fixed)).toBe(asString ? JSON.stringify(serializeProject(fixed)) : serializeProject(fixed));
    }
  });

  it('leaves a project it cannot write to the write, which reports it', () => {
    const write = createProjectWriter();
    expect(write.prepare(nestedProject(MAX_GRAPH_DEPTH + 1), () => true)).toBe(true);
    expect(() => write(nestedProject(MAX_GRAPH_DEPTH + 1))).toThrow('项目内容不完整，或包含无效的节点、端口或视图。');
  });
});

describe('serializeNodeDefinition', () => {
  it('writes a node file it read byte for byte, with one final line feed', () => {
    const text = fixture('packed-node.json');
    expect(serializeNodeDefinition(parseNodeDefinition(JSON.parse(text)))).toBe(text);
    expect(text.endsWith('}\n')).toBe(true);
  });

  it('leaves out groupId and puts a size the normalisation added last', () => {
    const table = { showTitle: false, rows: 1, columns: 1, rowHeights: [], columnWidths: [], cells: [] };
    const written = serializeNodeDefinition(template('n', { kind: 'table', table, groupId: 'g', inputs: [port('a')] }));
    const keys = Object.keys(JSON.parse(written));
    expect(keys).not.toContain('groupId');
    expect(keys.slice(-2)).toEqual(['id', 'tableSize']);
  });

  it('passes the reader failures through', () => {
    expect(() => serializeNodeDefinition(template('n', { kind: 'dot' }))).toThrow('Dot 需要各一个同类型的无名称输入和输出端口。');
  });
});

describe('nesting limits', () => {
  const nestedText = (depth: number) => JSON.stringify(nestedProject(depth));
  // Built as text: the stringifier itself would run out of stack on the record.
  const hostileText = (depth: number) => {
    const node = (inner: string) =>
      `{"id":"n","type":"task","position":{"x":0,"y":0},"data":{"title":"","color":"#6edec4","glyph":"box","inputs":[],"outputs":[],"collapsed":false,"subgraph":{"nodes":[${inner}],"edges":[]}}}`;
    const [head, tail] = node('\u0000').split('\u0000');
    return `{"format":"kelvaris","version":1,"name":"","templates":[],"edges":[],"nodes":[${head.repeat(depth)}${tail.repeat(depth)}]}`;
  };

  it(`reads and writes ${MAX_GRAPH_DEPTH} packed levels`, () => {
    const text = serializeProject(nestedProject(MAX_GRAPH_DEPTH), true);
    expect(serializeProject(parseProjectText(text), true)).toBe(text);
  });

  it('refuses one packed level more, in a project, a node file and a bare graph', () => {
    expect(() => parseProjectText(nestedText(MAX_GRAPH_DEPTH + 1))).toThrow('项目内容不完整，或包含无效的节点、端口或视图。');
    const packed = nestedProject(MAX_GRAPH_DEPTH + 1).nodes[0];
    const definition = { ...(packed.type === 'task' ? packed.data : {}), id: 'deep' };
    expect(() => parseNodeDefinition(definition)).toThrow('节点文件内容不完整，或包含无效的节点或端口。');
    expect(() => parseGraph(nestedProject(MAX_GRAPH_DEPTH + 1))).toThrow('项目内容不完整，或包含无效的节点、端口或视图。');
    expect(() => serializeProject(nestedProject(MAX_GRAPH_DEPTH + 1))).toThrow('项目内容不完整，或包含无效的节点、端口或视图。');
  });

  it('refuses packed levels beyond the limit in text that is shallow enough for JSON', () => {
    expect(() => parseProjectText(hostileText(200))).toThrow('项目内容不完整，或包含无效的节点、端口或视图。');
  });

  it('counts templates’ insides as packed levels', () => {
    const deep = nestedProject(MAX_GRAPH_DEPTH + 1).nodes[0];
    const data = deep.type === 'task' ? deep.data : undefined;
    const { collapsed: _c, ...definition } = data!;
    const text = JSON.stringify(project({ templates: [{ ...definition, id: 'deep' }] }));
    expect(() => parseProjectText(text)).toThrow('项目内容不完整，或包含无效的节点、端口或视图。');
  });

  it.each([
    ['5000 packed levels', () => hostileText(5000)],
    ['5000 nested arrays in a cell', () => JSON.stringify(project()).replace('"nodes":[]', `"nodes":${'['.repeat(5000)}${']'.repeat(5000)}`)],
  ])('refuses %s as invalid JSON without exhausting the stack', (_name, make) => {
    expect(() => parseProjectText(make())).toThrow('项目文件不是有效的 JSON。');
  });

  it('measures nesting outside strings only', () => {
    expect(exceedsJsonDepth('['.repeat(MAX_JSON_DEPTH - 1) + ']'.repeat(MAX_JSON_DEPTH - 1))).toBe(false);
    expect(exceedsJsonDepth('['.repeat(MAX_JSON_DEPTH))).toBe(true);
    expect(exceedsJsonDepth(JSON.stringify({ note: '[{'.repeat(MAX_JSON_DEPTH) + '"\\"[' }))).toBe(false);
  });
});
