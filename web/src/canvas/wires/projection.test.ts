import { describe, expect, it } from 'vitest';
import { dot, frame, port, task, wire } from '../../editing/graphs.testing';
import type { GraphNode, Wire } from '../../model/records';
import { projectWires } from './projection';

// a and b sit in the collapsed frame "box" (b inside the expanded inner frame "inner"); c is outside.
function fixture(): GraphNode[] {
  return [
    frame('box', { x: 0, y: 0 }, {}, { collapsed: true }),
    frame('inner', { x: 10, y: 50 }, { parentId: 'box' }),
    task('a', { x: 10, y: 50 }, { outputs: [port('out', 'sum', 'int')], inputs: [port('in', 'x', 'string')] }, { parentId: 'box' }),
    task('b', { x: 10, y: 10 }, { inputs: [port('in', 'x', 'int')], outputs: [port('out', 'y', 'float')] }, { parentId: 'inner' }),
    task('c', { x: 400, y: 0 }, { inputs: [port('in', '', 'int'), port('in2', 'z', 'float')], outputs: [port('out', 'r', 'string')] }),
  ];
}

const project = (nodes: GraphNode[], wires: Wire[], extra = {}) => projectWires(nodes, wires, { markerPrefix: 'm', ...extra });

describe('projectWires', () => {
  it('hides a wire whose ends share the outermost collapsed frame', () => {
    const { edges, proxies } = project(fixture(), [wire('w', 'a', 'out', 'b', 'in')]);
    expect(edges[0]).toMatchObject({ hidden: true, source: 'a', target: 'b' });
    expect(proxies.size).toBe(0);
  });

  it('reroutes each end inside a collapsed frame to its own proxy handle, in wire order', () => {
    const wires = [wire('w1', 'a', 'out', 'c', 'in'), wire('w2', 'b', 'out', 'c', 'in2'), wire('w3', 'c', 'out', 'a', 'in'), wire('w4', 'a', 'out', 'c', 'in')];
    const { edges, proxies } = project(fixture(), wires);
    expect(edges.map(({ hidden, source, sourceHandle, target, targetHandle }) => ({ hidden, source, sourceHandle, target, targetHandle }))).toEqual([
      { hidden: false, source: 'box', sourceHandle: 'outputs-w1', target: 'c', targetHandle: 'in' },
      { hidden: false, source: 'box', sourceHandle: 'outputs-w2', target: 'c', targetHandle: 'in2' },
      { hidden: false, source: 'c', sourceHandle: 'out', target: 'box', targetHandle: 'inputs-w3' },
      { hidden: false, source: 'box', sourceHandle: 'outputs-w4', target: 'c', targetHandle: 'in' },
    ]);
    expect(proxies.get('box')).toEqual({
      proxyOutputs: [port('outputs-w1', 'sum', 'int'), port('outputs-w2', 'y', 'float'), port('outputs-w4', 'sum', 'int')],
      proxyInputs: [port('inputs-w3', 'x', 'string')],
    });
  });

  it('draws mismatched types dashed in the output colour and leaves them out of the legend', () => {
    const nodes = fixture().slice(4).concat(task('d', { x: 0, y: 0 }, { outputs: [port('o', 'o', 'string')] }));
    const { edges, legendTypes } = project(nodes, [wire('w', 'd', 'o', 'c', 'in')]);
    expect(edges[0].className).toBe('wire-different');
    expect(edges[0].style).toEqual({ '--accent': '#ee8ba4' });
    expect(edges[0].data?.marker).toBe('m-string');
    expect(legendTypes).toEqual([]);
  });

  it('lists matching types in the legend in type order, including wires hidden in collapsed frames', () => {
    const nodes = fixture();
    const { legendTypes } = project(nodes, [wire('w1', 'b', 'out', 'c', 'in2'), wire('w2', 'a', 'out', 'b', 'in'), wire('w3', 'c', 'out', 'a', 'in')]);
    expect(legendTypes).toEqual(['int', 'float', 'string']);
  });

  it('uses the shortened dot markers only at ends that are dots and were not rerouted', () => {
    const nodes = [frame('box', { x: 0, y: 0 }, {}, { collapsed: true }), dot('d1'), dot('d2'), dot('d3', { x: 0, y: 0 }, 'list', { parentId: 'box' })];
    const { edges } = project(nodes, [wire('w', 'd1', 'dot-out', 'd2', 'dot-in'), wire('v', 'd3', 'dot-out', 'd1', 'dot-in')]);
    expect(edges[0].data).toEqual({ arrow: 'forward', marker: 'm-list', dotSource: true, dotTarget: true });
    expect(edges[1].data).toMatchObject({ dotSource: false, dotTarget: true });
  });

  it('hides a wire that resolves to no ports', () => {
    const { edges } = project(fixture(), [wire('w', 'a', 'missing', 'c', 'in'), wire('v', 'a', 'out', 'box', 'in')]);
    expect(edges.map((edge) => edge.hidden)).toEqual([true, true]);
  });

  it('marks the wire under a dragged dot and the wires of nodes being cut, and names each wire', () => {
    const nodes = fixture().slice(4).concat(task('d', { x: 0, y: 0 }, { title: 'Source', outputs: [port('o', '', 'int')] }));
    const wires = [{ ...wire('w', 'd', 'o', 'c', 'in'), arrow: 'both' as const, selected: true }];
    const { edges } = project(nodes, wires, { dotTarget: 'w', cutNodes: new Set(['c']) });
    expect(edges[0]).toMatchObject({
      id: 'w',
      type: 'wire',
      selected: true,
      arrow: 'both',
      zIndex: 1,
      interactionWidth: 23,
      className: 'wire-same wire-dot-target wire-cut',
    });
    expect(edges[0].ariaLabel).toMatch(/^(连线：|Connection: )Source ↔ c$/);
  });
});
