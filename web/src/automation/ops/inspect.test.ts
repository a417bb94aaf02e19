import { describe, expect } from 'vitest';
import { frame, packed, port, task, wire } from '../../editing/graphs.testing';
import type { ProjectDocument } from '../../model/records';
import { editor, planCases } from '../plans.testing';

const base = (): Partial<ProjectDocument> => ({
  nodes: [
    frame('f', { x: 100, y: 100 }, {}, { collapsed: true, opacity: 0.5 }),
    task('a', { x: 0, y: 0 }, { title: 'Alpha', outputs: [port('o', 'Out', 'int')] }),
    task('b', { x: 20, y: 30 }, { title: 'Beta', inputs: [port('i', 'In', 'float'), port('j', 'Same', 'int')] }, { parentId: 'f' }),
    packed('p', [], [], [task('deep', { x: 0, y: 0 }, { title: 'alpha inside' })]),
  ],
  edges: [wire('w1', 'a', 'o', 'b', 'i'), wire('w2', 'a', 'o', 'b', 'j'), wire('broken', 'a', 'gone', 'b', 'i')],
});
const start = () => editor(base());

describe('inspection and search', () => {
  planCases([
    {
      name: 'graph.inspect adds canvas positions, sizes, effective opacity, hiding frame, wire types and the legend',
      start,
      actions: [{ op: 'graph.inspect' }],
      check: (_done, value) => {
        const inspected = value as { location: unknown; nodes: Record<string, unknown>[]; edges: Record<string, unknown>[]; legend: unknown };
        expect(inspected.location).toEqual({ path: [] });
        expect(inspected.nodes.find((node) => node.id === 'b')).toMatchObject({
          worldPosition: { x: 120, y: 130 },
          size: { width: 224, height: 116 },
          effectiveOpacity: 0.5,
          hiddenBy: 'f',
        });
        expect(inspected.nodes.find((node) => node.id === 'a')).toMatchObject({ hiddenBy: null, effectiveOpacity: 1 });
        expect(inspected.edges.find((edge) => edge.id === 'w1')).toMatchObject({ outputType: 'int', inputType: 'float', dashed: true, color: '#eeb76b' });
        expect(inspected.edges.find((edge) => edge.id === 'broken')).not.toHaveProperty('outputType');
        // Only the matching int wire enters the legend.
        expect(inspected.legend).toEqual([{ type: 'int', color: '#eeb76b' }]);
      },
    },
    {
      name: 'graph.inspect of one node lists it with its wires only',
      start,
      actions: [{ op: 'graph.inspect', nodeId: 'p' }],
      check: (_done, value) => expect(value).toMatchObject({ nodes: [{ id: 'p' }], edges: [] }),
    },
    { name: 'graph.inspect of a missing node', start, actions: [{ op: 'graph.inspect', nodeId: 'zz' }], error: { code: 'NOT_FOUND', message: '找不到对象 zz' } },
    {
      name: 'search.nodes searches every graph, insides included',
      start,
      actions: [{ op: 'search.nodes', scope: 'name', query: 'ALPHA' }],
      check: (_done, value) => {
        const found = value as { total: number; matches: { node: { id: string } }[] };
        expect(found.total).toBe(2);
        expect(found.matches.map((match) => match.node.id)).toEqual(['a', 'deep']);
      },
    },
    {
      name: 'search.focus opens the match, reveals it inside its frame and centres it, without a change',
      start,
      actions: [{ op: 'search.focus', scope: 'attribute', query: 'same' }],
      check: ({ state, reply }, value) => {
        expect(value).toMatchObject({ current: 1, total: 1, match: { node: { id: 'b' }, portId: 'j' } });
        expect(reply.changed).toBe(false);
        expect(state.history.undo).toEqual([]);
        const f = state.project.nodes.find((node) => node.id === 'f')!;
        expect(f.data.collapsed).toBe(false);
        expect(state.project.nodes.find((node) => node.id === 'b')!.selected).toBe(true);
        expect(state.project.viewport?.zoom).toBe(1);
      },
    },
    {
      name: 'search.focus of a match inside a packed node opens that inside',
      start,
      actions: [{ op: 'search.focus', scope: 'name', query: 'alpha', index: 2 }],
      check: ({ state }) => {
        expect(state.location).toEqual({ path: ['p'] });
        expect(state.subgraphTabs).toEqual([{ path: ['p'] }]);
      },
    },
    { name: 'search.focus with index 0', start, actions: [{ op: 'search.focus', scope: 'name', query: 'a', index: 0 }], error: { code: 'INVALID_PARAMETERS' } },
    { name: 'search.focus past the last match', start, actions: [{ op: 'search.focus', scope: 'name', query: 'alpha', index: 3 }], error: { code: 'NOT_FOUND', message: '找不到对应的搜索结果。' } },
    {
      name: 'edge.inspect describes both ends',
      start,
      actions: [{ op: 'edge.inspect', id: 'w2' }],
      check: (_done, value) =>
        expect(value).toMatchObject({
          id: 'w2',
          dashed: false,
          color: '#eeb76b',
          output: { node: 'Alpha', id: 'o', name: 'Out', type: 'int' },
          input: { node: 'Beta', id: 'j', name: 'Same', type: 'int' },
        }),
    },
    { name: 'edge.inspect of a missing wire', start, actions: [{ op: 'edge.inspect', id: 'nope' }], error: { code: 'NOT_FOUND', message: '找不到连线 nope' } },
    { name: 'edge.inspect of a wire on a lost port', start, actions: [{ op: 'edge.inspect', id: 'broken' }], error: { code: 'NOT_FOUND', message: '连线引用了失效端口。' } },
  ]);
});
