import { beforeEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../../i18n';
import { frame, port, task, wire } from '../../model/fixtures.testing';
import { createGraphCounter, graphCounts, joinNames, selectionNames, selectionSummary, selectionTruncated } from './statusText';

beforeEach(() => setLanguage('en'));

const a = task('a', { title: 'Alpha', outputs: [port('out', 'result')] });
const b = task('b', { title: 'Beta', inputs: [port('in', '')] });
const c = task('c', { title: '' });
const d = task('d', { title: 'Delta' });
const g = frame('g');
const nodes = [g, a, b, c, d];
const ab = wire('ab', 'a', 'out', 'b', 'in');
const broken = wire('broken', 'a', 'missing', 'b', 'in');

describe('graphCounts', () => {
  it('counts task nodes but not frames', () => {
    expect(graphCounts({ nodes, edges: [ab] })).toEqual({ tasks: 4, wires: 1 });
  });
});

describe('createGraphCounter', () => {
  const retitled = (list: typeof nodes, id: string) => list.map((node) => (node.id === id && node.type === 'task' ? { ...node, data: { ...node.data, title: 'new' } } : node));
  // Each step from the one before; the counter must answer what counting anew answers.
  const steps: [string, (list: typeof nodes) => typeof nodes][] = [
    ['a node selected', (list) => list.map((node) => (node.id === 'b' ? { ...node, selected: true } : node))],
    ['a title edited', (list) => retitled(list, 'c')],
    ['nothing changed', (list) => list],
    ['a node added', (list) => [...list, task('e')]],
    ['a frame added', (list) => [...list, frame('h')]],
    ['a node removed', (list) => list.filter((node) => node.id !== 'a')],
    ['a task put where a frame was', (list) => list.map((node) => (node.id === 'g' ? task('g') : node))],
    ['every record replaced', (list) => list.map((node) => ({ ...node }))],
  ];

  it('counts what counting every node counts, through a run of edits', () => {
    const count = createGraphCounter();
    let list = nodes;
    expect(count({ nodes: list, edges: [ab] })).toEqual(graphCounts({ nodes: list, edges: [ab] }));
    for (const [name, step] of steps) {
      list = step(list);
      expect(count({ nodes: list, edges: [] }), name).toEqual(graphCounts({ nodes: list, edges: [] }));
    }
  });
});

describe('selectionNames', () => {
  it('names the first three selected nodes in graph order, not selection order', () => {
    expect(selectionNames(nodes, [d, c, a, g], [])).toEqual(['Group', 'Alpha', 'Untitled node']);
  });

  it('fills up with wires, naming an unresolved one generically', () => {
    // An unnamed input port falls back to its node's title.
    expect(selectionNames(nodes, [a], [ab, broken, ab])).toEqual(['Alpha', 'result → Beta', 'Connection']);
  });

  it.each([
    ['two nodes far apart, then a wire', [d, a], [ab], ['Alpha', 'Delta', 'result → Beta']],
    ['a selected node missing from the graph', [task('gone'), b], [], ['Beta']],
    ['only wires', [], [broken], ['Connection']],
  ] as const)('names every selected object it can: %s', (_name, selected, edges, expected) => {
    expect(selectionNames(nodes, selected, edges)).toEqual(expected);
  });

  it('gives nothing for an empty selection', () => {
    expect(selectionNames(nodes, [], [])).toEqual([]);
  });
});

describe('joinNames', () => {
  it('joins with a comma in English and an ideographic comma otherwise', () => {
    expect(joinNames(['x', 'y'], 'en')).toBe('x, y');
    expect(joinNames(['x', 'y'], 'zh-CN')).toBe('x、y');
  });
});

describe('selectionSummary', () => {
  it.each([
    ['nothing', [], [], '0 items'],
    ['one wire', [], [ab], '1 connections'],
    ['two groups only', [g, g], [], '2 groups'],
    ['two tasks and a frame', [a, b, g], [], '3 items (2 nodes)'],
    ['a frame and a wire', [g], [ab], '2 items'],
    ['all three kinds', [a, g], [ab, broken], '4 items (1 nodes)'],
  ])('%s', (_name, selected, edges, expected) => {
    expect(selectionSummary(selected, edges)).toBe(expected);
  });

  it('uses the source texts in Chinese', () => {
    setLanguage('zh-CN');
    expect(selectionSummary([a, b, g], [])).toBe('3 项（2 个节点）');
  });
});

describe('selectionTruncated', () => {
  it('is set only past three objects, wires included', () => {
    expect(selectionTruncated([a, b, c], [])).toBe(false);
    expect(selectionTruncated([a, b, c], [ab])).toBe(true);
  });
});
