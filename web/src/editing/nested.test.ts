import { describe, expect, it } from 'vitest';
import type { Graph, Port, PortType } from '../model/records';
import { packedNodeAtPath, updateNestedGraph, type GraphOperation } from './nested';
import { dot, frame, graph, nodeOf, packed, port, task, taskOf, wire } from './graphs.testing';

/** An operation that sets the ports of the inner Input ("inlet") or Output ("outlet") node. */
function setBoundary(id: 'inlet' | 'outlet', ports: Port[]): GraphOperation {
  const side = id === 'inlet' ? 'outputs' : 'inputs';
  return (g) => ({ ...g, nodes: g.nodes.map((node) => (node.id === id ? { ...node, data: { ...node.data, [side]: ports } } as typeof node : node)) });
}

const identity: GraphOperation = (g) => g;

// A frame on the outer canvas holds packed node P (ports a in, b out), whose
// inside holds packed node Q; the outer wires feed P and take from it.
function fixture(outType: PortType = 'int'): Graph {
  const q = packed('Q', [port('qa')], [port('qb')]);
  const p = { ...packed('P', [port('a')], [port('b', 'b', outType)], [q], [], { parentId: 'F' }), position: { x: 24, y: 46 } };
  return graph(
    [
      frame('F', { x: 0, y: 0 }, { width: 272, height: 158 }),
      p,
      task('src', { x: 400, y: 0 }, { outputs: [port('o')] }),
      dot('d', { x: 400, y: 300 }, outType),
    ],
    [wire('in', 'src', 'o', 'P', 'a'), wire('out', 'P', 'b', 'd', 'dot-in')],
  );
}

describe('packedNodeAtPath', () => {
  const g = fixture();
  it.each([
    [[], undefined],
    [['P'], 'P'],
    [['P', 'Q'], 'Q'],
    [['src'], undefined],
    [['P', 'missing'], undefined],
    [['P', 'inlet'], undefined],
  ])('follows %j to %s', (path, id) => {
    expect(packedNodeAtPath(g, path)?.id).toBe(id);
  });
});

describe('updateNestedGraph', () => {
  it.each([
    ['an operation that changes nothing', ['P', 'Q'], identity],
    ['a path through a node that is not packed', ['src'], setBoundary('inlet', [])],
    ['a path with an unknown id', ['P', 'nope'], setBoundary('inlet', [])],
  ])('returns the same graph for %s', (_name, path, operation) => {
    const g = fixture();
    expect(updateNestedGraph(g, path, operation)).toBe(g);
  });

  it('gives the packed node a new input when the inner Input node gains an output, and refits its frame', () => {
    const g = fixture();
    const result = updateNestedGraph(g, ['P'], setBoundary('inlet', [port('a'), port('n', 'new')]));
    const p = taskOf(result.nodes, 'P');
    expect(p.data.inputs).toEqual([port('a'), port('n', 'new')]);
    expect(taskOf(p.data.subgraph!.nodes, 'inlet').data.outputs).toBe(p.data.inputs);
    expect(nodeOf(result.nodes, 'F')).toMatchObject({ height: 186 });
    expect(result.edges).toBe(g.edges);
  });

  it('drops the outer wire of a port that is gone', () => {
    const result = updateNestedGraph(fixture(), ['P'], setBoundary('inlet', []));
    expect(taskOf(result.nodes, 'P').data.inputs).toEqual([]);
    expect(result.edges.map((edge) => edge.id)).toEqual(['out']);
  });

  it('carries a change two levels out and retypes dots on the way', () => {
    const g = fixture();
    // Retype P's output from the inside: Q is untouched, P's Output node changes.
    const retyped = updateNestedGraph(g, ['P'], setBoundary('outlet', [port('b', 'b', 'string')]));
    expect(taskOf(retyped.nodes, 'd').data.inputs[0].type).toBe('string');

    const deep = updateNestedGraph(g, ['P', 'Q'], setBoundary('outlet', []));
    const p = taskOf(deep.nodes, 'P');
    expect(taskOf(p.data.subgraph!.nodes, 'Q').data.outputs).toEqual([]);
    expect(p.data.inputs).toBe(taskOf(g.nodes, 'P').data.inputs);
    expect(deep.edges).toBe(g.edges);
  });

  it('merges the result over the graph and retypes dots at the target level', () => {
    const g = { ...graph([task('s', undefined, { outputs: [port('o', 'o', 'bytes')] }), dot('d')]), title: 'Kept' };
    const result = updateNestedGraph(g, [], (inner) => ({ nodes: inner.nodes, edges: [wire('w', 's', 'o', 'd', 'dot-in')] }));
    expect(result.title).toBe('Kept');
    expect(taskOf(result.nodes, 'd').data.outputs[0].type).toBe('bytes');
  });

  it('walks a very deep path without exhausting the stack', () => {
    const depth = 5000;
    let inner: Graph = graph([task('leaf')]);
    const path: string[] = [];
    for (let level = depth; level > 0; level -= 1) {
      inner = graph([packed(`p${level}`, [], [], inner.nodes)]);
      path.unshift(`p${level}`);
    }
    const result = updateNestedGraph(inner, path, (g) => ({ ...g, title: 'deep' }));
    expect(packedNodeAtPath(result, path)?.data.subgraph?.title).toBe('deep');
  });
});
