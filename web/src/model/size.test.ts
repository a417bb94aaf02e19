import { describe, expect, it } from 'vitest';
import type { FrameNode, GraphNode, Port, TaskData } from './records';
import { nodeSize } from './size';
import { createTable } from './table';

const port = (id: string): Port => ({ id, name: id, type: 'int' });
const ports = (count: number, prefix: string) => Array.from({ length: count }, (_, i) => port(`${prefix}${i}`));

function task(data: Partial<TaskData>): GraphNode {
  const base: TaskData = {
    title: 'T', kind: 'io', color: '#6edec4', opacity: 1, glyph: 'box', inputs: [], outputs: [], collapsed: false,
  };
  return { id: 'n', type: 'task', position: { x: 0, y: 0 }, data: { ...base, ...data } };
}

function frame(collapsed: boolean): FrameNode {
  return {
    id: 'f', type: 'frame', position: { x: 0, y: 0 }, width: 500, height: 300,
    data: { title: '', color: '#6edec4', opacity: 1, collapsed, manualSize: false },
  };
}

describe('nodeSize', () => {
  it.each([
    ['an io node with 3 inputs and 1 output', task({ inputs: ports(3, 'i'), outputs: ports(1, 'o') }), 224, 144],
    ['an io node without ports', task({}), 224, 88],
    ['a collapsed io node', task({ inputs: ports(5, 'i'), collapsed: true }), 224, 46],
    ['a dot', task({ kind: 'dot' }), 24, 24],
    ['a collapsed dot', task({ kind: 'dot', collapsed: true }), 24, 24],
    ['a table without a stored size', task({ kind: 'table', table: createTable() }), 344, 212],
    ['a table with a stored size', task({ kind: 'table', table: createTable(), tableSize: { width: 400, height: 300 } }), 400, 300],
    ['a collapsed table', task({ kind: 'table', table: createTable(), tableSize: { width: 400, height: 300 }, collapsed: true }), 400, 46],
    ['an image without a stored size', task({ kind: 'image' }), 260, 200],
    ['a comment without a stored size', task({ kind: 'comment' }), 224, 154],
    ['a collapsed comment', task({ kind: 'comment', commentSize: { width: 300, height: 200 }, collapsed: true }), 300, 46],
    ['a frame', frame(false), 500, 300],
    ['a collapsed frame', frame(true), 272, 46],
  ])('%s', (_name, node, width, height) => {
    expect(nodeSize(node)).toEqual({ width, height });
  });
});
