import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import type { Graph, Port, TaskNode } from '../model/records';
import { addPort, dropStaleWires, duplicatePortNameMessage, reorderPort, setPortList, updatePort } from './ports';
import { updateNestedGraph } from './nested';
import { boundary, dot, frame, graph, packed, port, task, taskOf, wire } from './graphs.testing';

afterEach(() => setLanguage('zh-CN'));

const ids = (ports: readonly Port[]) => ports.map((p) => p.id);
const names = (ports: readonly Port[]) => ports.map((p) => p.name);

/** An in=out node with pairs a/A, b/B, c/C (inputs a, b, c; outputs A, B, C). */
function mirrored(id = 'm'): TaskNode {
  return task(id, { x: 0, y: 0 }, {
    inEqualsOut: true,
    inputs: [port('a', 'one'), port('b', 'two'), port('c', 'three')],
    outputs: [port('A', 'one'), port('B', 'two'), port('C', 'three')],
    originalPorts: { inputs: [port('a', 'one')], outputs: [port('old', 'old')] },
  });
}

const plain = () => task('n', { x: 0, y: 0 }, { inputs: [port('i1', 'x'), port('i2', 'y')], outputs: [port('o1', 'out')] });

describe('setPortList', () => {
  it('mirrors an in=out node position by position, keeping partner ids', () => {
    const node = setPortList(mirrored(), 'inputs', [port('c', 'three'), port('a', 'renamed', 'float'), port('new', 'fresh')]);
    expect(ids(node.data.inputs)).toEqual(['c', 'a', 'new']);
    expect(node.data.outputs.slice(0, 2)).toEqual([port('C', 'three'), port('A', 'renamed', 'float')]);
    expect(node.data.outputs[2].id).toMatch(/^port-[0-9a-f]{32}$/);
    expect(names(node.data.outputs)).toEqual(['three', 'renamed', 'fresh']);
  });

  it('carries a packed node side onto its inner boundary node', () => {
    const node = setPortList(packed('p', [port('x')], [port('y')]), 'outputs', [port('y'), port('z')]);
    expect(ids(node.data.outputs)).toEqual(['y', 'z']);
    const outlet = taskOf(node.data.subgraph!.nodes, 'outlet');
    expect(outlet.data.inputs).toBe(node.data.outputs);
    expect(taskOf(node.data.subgraph!.nodes, 'inlet').data.outputs).toEqual([port('x')]);
  });
});

describe('dropStaleWires', () => {
  const wires = [wire('w1', 'n', 'o1', 'm', 'a'), wire('w2', 'm', 'A', 'n', 'i1'), wire('w3', 'k', 'o1', 'n', 'i2')];

  it('keeps the very list when every port still exists', () => {
    expect(dropStaleWires(wires, 'n', { inputs: [port('i1'), port('i2')], outputs: [port('o1')] })).toBe(wires);
  });

  it('drops wires on missing inputs and outputs of that node only', () => {
    expect(dropStaleWires(wires, 'n', { inputs: [port('i2')], outputs: [] }).map((w) => w.id)).toEqual(['w3']);
  });
});

describe('reorderPort', () => {
  const g = graph([plain(), mirrored()]);

  it.each([
    ['a missing node', 'zz', 'i1', 1],
    ['a frame', 'f', 'i1', 1],
    ['a missing port', 'n', 'zz', 1],
    ['its own position', 'n', 'i1', 0],
    ['a negative index', 'n', 'i1', -1],
    ['an index equal to the count', 'n', 'i1', 2],
    ['a fractional index', 'n', 'i1', 0.5],
  ])('refuses %s', (_, nodeId, portId, index) => {
    const withFrame = { ...g, nodes: [frame('f'), ...g.nodes] };
    expect(reorderPort(withFrame, nodeId, 'inputs', portId, index)).toBe(withFrame);
  });

  it('reorders the mirrored side with it', () => {
    const result = reorderPort(g, 'm', 'outputs', 'C', 0);
    const node = taskOf(result.nodes, 'm');
    expect(ids(node.data.outputs)).toEqual(['C', 'A', 'B']);
    expect(ids(node.data.inputs)).toEqual(['c', 'a', 'b']);
  });
});

describe('updatePort', () => {
  const edges = [wire('w1', 'src', 'o', 'm', 'b'), wire('w2', 'm', 'B', 'dst', 'i'), wire('w3', 'src', 'o', 'm', 'a')];
  const g = graph([task('src', undefined, { outputs: [port('o')] }), mirrored(), task('dst', undefined, { inputs: [port('i')] })], edges);

  it('refuses a name another port of the side has', () => {
    expect(updatePort(g, 'm', 'inputs', 'a', { name: 'two' })).toBe(g);
  });

  it('renames an in=out pair and keeps all wires', () => {
    const result = updatePort(g, 'm', 'inputs', 'b', { name: 'middle', type: 'string' });
    const node = taskOf(result.nodes, 'm');
    expect(node.data.inputs[1]).toEqual(port('b', 'middle', 'string'));
    expect(node.data.outputs[1]).toEqual(port('B', 'middle', 'string'));
    expect(result.edges).toBe(edges);
  });

  it('removes an in=out pair with the wires of both ports', () => {
    const result = updatePort(g, 'm', 'inputs', 'b');
    const node = taskOf(result.nodes, 'm');
    expect(ids(node.data.inputs)).toEqual(['a', 'c']);
    expect(ids(node.data.outputs)).toEqual(['A', 'C']);
    expect(result.edges.map((w) => w.id)).toEqual(['w3']);
  });

  it('returns a new graph when the patch equals the current values', () => {
    const result = updatePort(g, 'm', 'inputs', 'a', { name: 'one', type: 'int' });
    expect(result).not.toBe(g);
    expect(result.edges).toBe(edges);
  });

  it('refits the frame around a node that lost a port row', () => {
    const member = task('t', { x: 24, y: 46 }, { inputs: [port('i1'), port('i2'), port('i3')] }, { parentId: 'f' });
    const fitted: Graph = graph([frame('f', { x: 0, y: 0 }, { width: 272, height: 214 }), member]);
    const result = updatePort(fitted, 't', 'inputs', 'i3');
    expect(result.nodes[0]).toMatchObject({ width: 272, height: 186 });
  });

  describe('on a packed node', () => {
    const outer = graph([packed('p', [port('x', 'value')], [port('y', 'result')])]);

    it('renames the inner boundary port too', () => {
      const node = taskOf(updatePort(outer, 'p', 'inputs', 'x', { name: 'amount' }).nodes, 'p');
      expect(node.data.inputs).toEqual([port('x', 'amount')]);
      expect(taskOf(node.data.subgraph!.nodes, 'inlet').data.outputs).toEqual([port('x', 'amount')]);
    });

    it.each([
      ['a retype', { type: 'float' as const }],
      ['a rename with a type', { name: 'amount', type: 'int' as const }],
      ['a rename with an id', { name: 'amount', id: 'other' }],
      ['a removal', undefined],
    ])('refuses %s', (_, patch) => {
      expect(updatePort(outer, 'p', 'inputs', 'x', patch)).toBe(outer);
    });
  });

  it.each([
    ['a comment', task('c', undefined, { kind: 'comment', inputs: [port('comment-in', '', 'string')] })],
    ['a dot', dot('c')],
  ])('refuses ports of %s', (_, node) => {
    const fixed = graph([node]);
    expect(updatePort(fixed, 'c', 'inputs', node.data.inputs[0].id, { name: 'x' })).toBe(fixed);
  });
});

describe('addPort', () => {
  const g = graph([
    task('n', undefined, { inputs: [port('i1', 'Input 1'), port('i3', 'Input 3')], outputs: [port('o1', 'out')] }),
    mirrored(),
    packed('p', [port('x')], [port('y')]),
    boundary('inlet', 'input', [port('bx')]),
    boundary('outlet', 'output', [port('by')]),
    task('c', undefined, { kind: 'comment', inputs: [port('comment-in', '', 'string')], outputs: [port('comment-out', '', 'string')] }),
  ]);

  it('numbers a nameless port from the count plus one up to a free name, in English', () => {
    setLanguage('en');
    const node = taskOf(addPort(g, 'n', 'inputs', { id: 'i4', type: 'float' }).nodes, 'n');
    expect(node.data.inputs[2]).toEqual(port('i4', 'Input 4', 'float'));
  });

  it('uses the Chinese prefix in Chinese', () => {
    const node = taskOf(addPort(g, 'n', 'outputs', { id: 'o2', type: 'int' }).nodes, 'n');
    expect(node.data.outputs[1].name).toBe('输出 2');
  });

  it('gives an in=out node the partner port', () => {
    const node = taskOf(addPort(g, 'm', 'outputs', { id: 'D', name: 'four', type: 'bytes' }).nodes, 'm');
    expect(names(node.data.inputs)).toEqual(['one', 'two', 'three', 'four']);
    expect(node.data.inputs[3].type).toBe('bytes');
  });

  it('lets the Input boundary node grow an output', () => {
    const node = taskOf(addPort(g, 'inlet', 'outputs', { id: 'bz', type: 'int' }).nodes, 'inlet');
    expect(ids(node.data.outputs)).toEqual(['bx', 'bz']);
  });

  it('grows the node, and the frame around it', () => {
    const fitted = graph([frame('f', { x: 0, y: 0 }, { width: 272, height: 158 }), task('t', { x: 24, y: 46 }, {}, { parentId: 'f' })]);
    const result = addPort(fitted, 't', 'inputs', { id: 'a', type: 'int' });
    expect(result.nodes[0]).toMatchObject({ height: 158 });
    const two = addPort(result, 't', 'inputs', { id: 'b', type: 'int' });
    expect(two.nodes[0]).toMatchObject({ height: 186 });
  });

  it.each([
    ['a packed node', 'p', 'inputs', { id: 'new', type: 'int' }],
    ['an input on the Input node', 'inlet', 'inputs', { id: 'new', type: 'int' }],
    ['an output on the Output node', 'outlet', 'outputs', { id: 'new', type: 'int' }],
    ['a comment', 'c', 'inputs', { id: 'new', type: 'string' }],
    ['an id taken on the same side', 'n', 'inputs', { id: 'i1', type: 'int' }],
    ['an id taken on the other side', 'n', 'inputs', { id: 'o1', type: 'int' }],
    ['an id kept in originalPorts', 'm', 'inputs', { id: 'old', type: 'int' }],
    ['an id the other boundary node uses', 'inlet', 'outputs', { id: 'by', type: 'int' }],
    ['an id that is no identifier', 'n', 'inputs', { id: 'a b', type: 'int' }],
    ['a name the side has', 'n', 'inputs', { id: 'new', name: 'Input 3', type: 'int' }],
    ['a missing node', 'zz', 'inputs', { id: 'new', type: 'int' }],
  ] as const)('refuses %s', (_, nodeId, side, newPort) => {
    expect(addPort(g, nodeId, side, newPort)).toBe(g);
  });
});

it('names the duplicate-name message per side', () => {
  expect(duplicatePortNameMessage('inputs')).toBe('输入端口名称不能重复。');
  expect(duplicatePortNameMessage('outputs')).toBe('输出端口名称不能重复。');
});

describe('through a packed node', () => {
  const outer = graph([packed('p', [port('x')], [port('y')])]);
  const grow = (id: string) => updateNestedGraph(outer, ['p'], (inside) => addPort(inside, 'inlet', 'outputs', { id, type: 'int' }));

  it('gives the packed node the new input of its Input node', () => {
    const node = taskOf(grow('z').nodes, 'p');
    expect(ids(node.data.inputs)).toEqual(['x', 'z']);
  });

  it('refuses an id the Output node already uses, so no id is input and output at once', () => {
    expect(grow('y')).toBe(outer);
  });
});
