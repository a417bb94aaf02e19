import { describe, expect, it, vi } from 'vitest';
import { effectiveNodeStates } from '../../editing/positions';
import { byId, frame, task } from '../../editing/graphs.testing';
import { projectWire, projectWires } from '../wires/projection';
import type { GraphNode, Port, TaskNode } from '../../model/records';
import { expectKeptAsPlain } from './kept.testing';
import { createNodeStatesKeeper, createWireProjector, sameWireInputs, type WireProjectorInput } from './wireReuse';

describe('sameWireInputs', () => {
  const a = task('a');
  const f = frame('f');
  const nodes = [f, a];

  it.each([
    ['moved and selected nodes', [{ ...f, position: { x: 5, y: 5 }, width: 400, selected: true }, { ...a, position: { x: 9, y: 9 } }], true],
    ['changed data', [f, { ...a, data: { ...a.data, collapsed: true } }], false],
    ['a new parent', [f, { ...a, parentId: 'f' }], false],
    ['another order', [a, f], false],
    ['a removed node', [f], false],
  ])('%s', (_name, next, expected) => {
    expect(sameWireInputs(nodes, next)).toBe(expected);
  });
});

describe('createNodeStatesKeeper', () => {
  const f = { ...frame('f'), data: { ...frame('f').data, opacity: 0.5 } };
  const a = task('a', undefined, undefined, { parentId: 'f' });
  const b = task('b');
  const start = [f, a, b];
  const collapsed = { ...f, data: { ...f.data, collapsed: true } };

  it('answers what the plain computation answers, edit after edit, reusing the map while nodes only move or are selected and patching it for data edits', () => {
    expectKeptAsPlain(createNodeStatesKeeper, effectiveNodeStates, [
      ['the start', start, false],
      ['a moved member', [f, { ...a, position: { x: 7, y: 7 } }, b], true],
      ['a selected frame', [{ ...f, selected: true }, a, b], true],
      ['a member with a new opacity', [f, { ...a, data: { ...a.data, opacity: 0.4 } }, b], 'patched'],
      ['a new title outside the frame', [f, a, { ...b, data: { ...b.data, title: 'B' } }], 'patched'],
      ['a collapsed frame', [collapsed, a, b], false],
      ['a new title of a hidden member', [collapsed, { ...a, data: { ...a.data, title: 'A' } }, b], 'patched'],
      ['a node moved out of the frame', [collapsed, { ...a, parentId: undefined }, b], false],
      ['a removed node', [collapsed, b], false],
    ]);
  });
});

describe('createWireProjector', () => {
  const nodes = [
    task('a', undefined, { outputs: [{ id: 'out', name: 'out', type: 'int' }] }),
    task('b', { x: 400, y: 0 }, { inputs: [{ id: 'in', name: 'in', type: 'int' }] }),
  ];
  const edges = [{ id: 'w', source: 'a', sourceHandle: 'out', target: 'b', targetHandle: 'in', arrow: 'forward' as const }];
  const input = (overrides: Partial<WireProjectorInput> = {}): WireProjectorInput => ({
    nodes,
    edges,
    markerPrefix: 'm',
    states: effectiveNodeStates(overrides.nodes ?? nodes),
    nodesById: byId(overrides.nodes ?? nodes),
    language: 'en',
    ...overrides,
  });

  it('keeps the projection while nodes only move, and projects again only the wires whose inputs changed', () => {
    const project = vi.fn(projectWire);
    const projector = createWireProjector(project);
    const first = projector(input());
    expect(project).toHaveBeenCalledTimes(1);
    const moved = [nodes[0], { ...nodes[1], position: { x: 500, y: 20 } }];
    expect(projector(input({ nodes: moved }))).toBe(first);

    // A new wire list with the same wires: nothing to draw again, the very same result.
    expect(projector(input({ nodes: moved, edges: [...edges] }))).toBe(first);
    expect(project).toHaveBeenCalledTimes(1);

    // A new title of a node whose ports are named: projected again, drawn the same.
    const renamed = [{ ...nodes[0], data: { ...nodes[0].data, title: 'Renamed' } }, moved[1]];
    expect(projector(input({ nodes: renamed }))).toBe(first);
    expect(project).toHaveBeenCalledTimes(2);

    const targeted = projector(input({ nodes: renamed, dotTarget: 'w' }));
    expect(targeted.edges[0]).not.toBe(first.edges[0]);
    expect(targeted.edges[0].className).toContain('wire-dot-target');
  });

  it('looks again only at the wires of nodes whose data alone changed, answering what the plain projection answers', () => {
    const port = (id: string, type: Port['type']): Port => ({ id, name: id, type });
    const f = frame('f', { x: 600, y: 0 });
    const a = task('a', undefined, { outputs: [port('out', 'int')] });
    const b = task('b', { x: 300, y: 0 }, { inputs: [port('in', 'int')], outputs: [port('out', 'int')] });
    const c = task('c', { x: 20, y: 40 }, { inputs: [port('in', 'int')] }, { parentId: 'f' });
    const d = task('d', { x: 0, y: 300 }, { inputs: [port('in', 'int')] });
    const wire = (id: string, source: string, target: string) => ({ id, source, sourceHandle: 'out', target, targetHandle: 'in', arrow: 'forward' as const });
    const wires = [wire('ab', 'a', 'b'), wire('bc', 'b', 'c'), wire('ad', 'a', 'd')];
    const retitled = (node: TaskNode, title: string) => ({ ...node, data: { ...node.data, title } });
    const e = task('e', { x: 300, y: 300 });
    const [bB, dD, eE] = [retitled(b, 'B'), retitled(d, 'D'), retitled(e, 'E')];
    const aStr = { ...a, data: { ...a.data, outputs: [port('out', 'string')] } };
    const collapsed = { ...f, data: { ...f.data, collapsed: true } };
    const versions: [string, GraphNode[], number][] = [
      ['the start', [f, a, b, c, d, e], 3],
      ['a new title of b, two wires', [f, a, bB, c, d, e], 2],
      ['a new title of d and a moved c, one wire', [f, a, bB, { ...c, position: { x: 30, y: 50 } }, dD, e], 1],
      ['a new port type at a, two wires drawn anew', [f, aStr, bB, c, dD, e], 2],
      ['a node without wires renamed, none', [f, aStr, bB, c, dD, eE], 0],
      ['a collapsed frame, the wire into it', [collapsed, aStr, bB, c, dD, eE], 1],
      ['a new title of b inside the collapsed view, two wires', [collapsed, aStr, b, c, dD, eE], 2],
      ['c moved out of the frame, its wire', [collapsed, aStr, b, { ...c, parentId: undefined }, dD, eE], 1],
      ['a removed node, none', [collapsed, aStr, b, { ...c, parentId: undefined }, dD], 0],
    ];
    const project = vi.fn(projectWire);
    const projector = createWireProjector(project);
    let previous: ReturnType<typeof projector> | undefined;
    for (const [name, nodes, projectedAgain] of versions) {
      const calls = project.mock.calls.length;
      const result = projector(input({ nodes, edges: wires }));
      expect(result, name).toEqual(projectWires(nodes, wires, { markerPrefix: 'm' }));
      expect(project.mock.calls.length - calls, name).toBe(projectedAgain);
      // Drawn as before: the very same result.
      if (previous && JSON.stringify(result) === JSON.stringify(previous)) expect(result, name).toBe(previous);
      previous = result;
    }
  });
});
