import { describe, expect, it } from 'vitest';
import {
  dedupePortNames,
  indexWiresByInput,
  isPortNameTaken,
  nextFreeName,
  normalizeDefinition,
  orderParentsFirst,
  retypeDots,
  validateDefinition,
} from './read';
import type { Graph, Port, PortType, TaskData } from './records';
import { frame, port, task, taskData, wire } from './fixtures.testing';

const names = (ports: Port[]) => ports.map((p) => p.name);
const named = (...list: string[]) => list.map((name, i) => port(`p${i}`, name));

describe('port names', () => {
  it.each([
    [['A', 'A', 'A'], ['A', 'A 2', 'A 3']],
    [['', ''], ['', 'Port 2']],
    // A new name avoids every name the list had, so no later port changes.
    [['In', 'In', 'In 2'], ['In', 'In 3', 'In 2']],
    [['A', 'A 2', 'A', 'A'], ['A', 'A 2', 'A 3', 'A 4']],
  ])('%j become %j', (given, wanted) => {
    expect(names(dedupePortNames(named(...given)))).toEqual(wanted);
  });

  it('returns the very list when all names differ', () => {
    const ports = named('A', 'B');
    expect(dedupePortNames(ports)).toBe(ports);
  });

  it('stays fast with many equal names', () => {
    const ports = named(...Array<string>(20_000).fill('X'));
    const result = dedupePortNames(ports);
    expect(new Set(names(result)).size).toBe(20_000);
    expect(result[19_999].name).toBe('X 20000');
  });

  it('finds free names and taken ones', () => {
    expect(nextFreeName(['Port 2', 'Port 3'], 'Port ', 2)).toBe('Port 4');
    expect(isPortNameTaken(named('A', 'B'), 'A')).toBe(true);
    expect(isPortNameTaken(named('A', 'B'), 'A', 'p0')).toBe(false);
  });
});

describe('normalizeDefinition', () => {
  it('stores the current ports as originalPorts for an in=out node and drops them otherwise', () => {
    const pair = taskData({ inEqualsOut: true, inputs: [port('a')], outputs: [port('b', 'a')] });
    const normalized = normalizeDefinition(pair);
    expect(normalized.originalPorts).toEqual({ inputs: pair.inputs, outputs: pair.outputs });
    expect(Object.keys(normalized).at(-1)).toBe('originalPorts');
    const off = normalizeDefinition({ ...pair, inEqualsOut: false, originalPorts: { inputs: [], outputs: [] } });
    expect(off).not.toHaveProperty('originalPorts');
  });

  it('adds the natural size of a table without one, last', () => {
    const table = { showTitle: true, rows: 3, columns: 3, rowHeights: [], columnWidths: [], cells: [] };
    const normalized = normalizeDefinition(taskData({ kind: 'table', table }));
    expect(normalized.tableSize).toEqual({ width: 332, height: 162 });
    expect(Object.keys(normalized).at(-1)).toBe('tableSize');
  });

  it('returns an unchanged definition as it is', () => {
    const data = taskData({ inputs: named('A', 'B') });
    expect(normalizeDefinition(data)).toBe(data);
  });
});

describe('validateDefinition', () => {
  const fixed = (type: PortType, inName = '', outType = type) => ({ inputs: [port('i', inName, type)], outputs: [port('o', '', outType)] });
  const image = { mode: 'link' as const, path: 'a.png' };
  const table = { showTitle: true, rows: 1, columns: 1, rowHeights: [], columnWidths: [], cells: [] };

  it.each<[string, Partial<TaskData>, string]>([
    ['a comment size on an io node', { commentSize: { width: 200, height: 100 } }, '说明尺寸只能用于 Comment 节点。'],
    ['in=out with different names', { inEqualsOut: true, inputs: [port('a', 'A')], outputs: [port('b', 'B')] }, '启用 in=out 的节点必须具有一致的输入和输出端口。'],
    ['in=out on a comment', { kind: 'comment', inEqualsOut: true, ...fixed('string') }, '启用 in=out 的节点必须具有一致的输入和输出端口。'],
    ['in=out on a boundary node', { boundary: 'input', inEqualsOut: true }, '启用 in=out 的节点必须具有一致的输入和输出端口。'],
    ['a dot of two types', { kind: 'dot', ...fixed('list', '', 'int') }, 'Dot 需要各一个同类型的无名称输入和输出端口。'],
    ['a dot with a named port', { kind: 'dot', ...fixed('list', 'x') }, 'Dot 需要各一个同类型的无名称输入和输出端口。'],
    ['a comment with list ports', { kind: 'comment', ...fixed('list') }, 'Comment 节点需要各一个无名称的 string 输入和输出端口。'],
    ['an image on a table node', { kind: 'table', table, image }, '图片设置只能用于图片节点。'],
    ['a table node without a table', { kind: 'table' }, '表格节点与表格数据不匹配。'],
    ['a table on an io node', { table }, '表格节点与表格数据不匹配。'],
    ['a table size on an image node', { kind: 'image', tableSize: { width: 200, height: 200 } }, '表格尺寸只能用于表格节点。'],
    ['an input and output sharing an id', { inputs: [port('a')], outputs: [port('a')] }, '节点或模板中存在重复的端口标识。'],
    [
      'duplicate ids among the original ports',
      { inEqualsOut: true, inputs: [port('a')], outputs: [port('b', 'a')], originalPorts: { inputs: [port('x')], outputs: [port('x')] } },
      '节点或模板中存在重复的端口标识。',
    ],
  ])('refuses %s', (_name, overrides, message) => {
    expect(() => validateDefinition(taskData(overrides))).toThrow(expect.objectContaining({ message }));
  });

  it('gives a comment without ports the fixed comment ports', () => {
    const result = validateDefinition(taskData({ kind: 'comment' }));
    expect(result.inputs).toEqual([{ id: 'comment-in', name: '', type: 'string' }]);
    expect(result.outputs).toEqual([{ id: 'comment-out', name: '', type: 'string' }]);
    expect(Object.isFrozen(result.inputs[0])).toBe(false);
  });
});

describe('graph helpers', () => {
  const dot = (id: string, type: PortType = 'list') =>
    task(id, { kind: 'dot', glyph: 'dot', inputs: [port('dot-in', '', type)], outputs: [port('dot-out', '', type)] });
  const typesOf = (graph: Graph) =>
    Object.fromEntries(graph.nodes.map((node) => [node.id, node.type === 'task' ? node.data.inputs[0]?.type : undefined]));

  it('retypes dots through chains, keeps unfed dots and circles, and returns the same graph when nothing changes', () => {
    const graph: Graph = {
      nodes: [task('src', { outputs: [port('o', 'O', 'int')] }), dot('d1'), dot('d2'), dot('lone', 'float'), dot('c1'), dot('c2')],
      edges: [
        wire('w2', 'd1', 'dot-out', 'd2', 'dot-in'),
        wire('w1', 'src', 'o', 'd1', 'dot-in'),
        wire('w3', 'c1', 'dot-out', 'c2', 'dot-in'),
        wire('w4', 'c2', 'dot-out', 'c1', 'dot-in'),
      ],
    };
    const result = retypeDots(graph);
    expect(typesOf(result)).toMatchObject({ d1: 'int', d2: 'int', lone: 'float', c1: 'list', c2: 'list' });
    expect(retypeDots(result)).toBe(result);
  });

  it('places frames after their parents and task nodes after all frames', () => {
    const nodes = [task('t1'), frame('c', { parentId: 'b' }), task('t2'), frame('b', { parentId: 'a' }), frame('a'), frame('z')];
    expect(orderParentsFirst(nodes).map((node) => node.id)).toEqual(['a', 'b', 'c', 'z', 't1', 't2']);
    expect(() => orderParentsFirst([frame('self', { parentId: 'self' })])).toThrow('项目中的分组存在循环嵌套。');
  });

  it('indexes wires by input port, the last wire winning and moving back', () => {
    const index = indexWiresByInput([wire('w1', 'a', 'o', 'b', 'i'), wire('w2', 'a', 'o', 'c', 'i'), wire('w3', 'x', 'o', 'b', 'i')]);
    expect([...index.keys()]).toEqual(['c:i', 'b:i']);
    expect(index.get('b:i')?.id).toBe('w3');
  });
});
