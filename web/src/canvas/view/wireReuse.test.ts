import { describe, expect, it, vi } from 'vitest';
import { effectiveNodeStates } from '../../editing/positions';
import { byId, frame, task } from '../../editing/testGraphs';
import { projectWires } from '../wires/projection';
import { createWireProjector, reuseRecords, sameRecord, sameWireInputs, type WireProjectorInput } from './wireReuse';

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

describe('reuseRecords', () => {
  it('keeps equal records and replaces changed ones', () => {
    const one = { id: 'w1', source: 'a', style: { '--accent': '#fff' }, data: { arrow: 'forward', dotSource: false } };
    const two = { id: 'w2', source: 'b', style: { '--accent': '#fff' }, data: { arrow: 'forward', dotSource: false } };
    const previous = new Map([
      ['w1', one],
      ['w2', two],
    ]);
    type Record = { id: string; source: string; style: object; data: { arrow?: string; dotSource?: boolean } };
    const next = reuseRecords<Record>(previous, [
      { ...one, style: { ...one.style }, data: { ...one.data } },
      { ...two, data: { ...two.data, arrow: 'both' } },
      { id: 'w3', source: 'c', style: {}, data: {} },
    ]);
    expect(next[0]).toBe(one);
    expect(next[1]).not.toBe(two);
    expect(next[1].data.arrow).toBe('both');
    expect(next[2].id).toBe('w3');
  });

  it('compares nested objects one level deep only', () => {
    expect(sameRecord({ data: { list: [1] } }, { data: { list: [1] } })).toBe(false);
    expect(sameRecord({ data: { n: 1 } }, { data: { n: 1 }, extra: undefined })).toBe(false);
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

  it('keeps the projection while nodes only move, and reuses unchanged wires otherwise', () => {
    const project = vi.fn(projectWires);
    const projector = createWireProjector(project);
    const first = projector(input());
    const moved = [nodes[0], { ...nodes[1], position: { x: 500, y: 20 } }];
    expect(projector(input({ nodes: moved }))).toBe(first);
    expect(project).toHaveBeenCalledTimes(1);

    const selected = projector(input({ nodes: moved, edges: [...edges] }));
    expect(project).toHaveBeenCalledTimes(2);
    expect(selected.edges[0]).toBe(first.edges[0]);

    const targeted = projector(input({ nodes: moved, edges: [...edges], dotTarget: 'w' }));
    expect(targeted.edges[0]).not.toBe(first.edges[0]);
    expect(targeted.edges[0].className).toContain('wire-dot-target');
  });
});
