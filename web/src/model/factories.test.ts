import { beforeAll, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import {
  createEmptyProject,
  createFrame,
  createTaskNode,
  createWire,
  DEFAULT_CUSTOM_NODE,
  frameTitle,
  instantiateDefinition,
  nodeTitle,
  pairPortsByName,
  setInEqualsOut,
} from './factories';
import { createId } from './ids';
import type { Graph, NodeDefinition, Port, Template } from './records';
import { createTable } from './table';

const HEX_ID = /^node-[0-9a-f]{32}$/;
const PORT_ID = /^port-[0-9a-f]{32}$/;

const port = (id: string, name: string, type: Port['type']): Port => ({ id, name, type });

function definition(fields: Partial<NodeDefinition> = {}): NodeDefinition {
  return { title: 'Step', kind: 'io', color: '#6edec4', opacity: 1, glyph: 'box', inputs: [], outputs: [], ...fields };
}

beforeAll(() => setLanguage('en'));

describe('createId', () => {
  it('gives the prefix and 32 lower-case hexadecimal digits, different each time', () => {
    const ids = new Set(Array.from({ length: 50 }, () => createId('node')));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(HEX_ID);
  });
});

describe('titles and empty records', () => {
  it('falls back to translated default titles', () => {
    expect(nodeTitle({ title: '' })).toBe('Untitled node');
    expect(nodeTitle({ title: 'A' })).toBe('A');
    expect(frameTitle({ title: '' })).toBe('Untitled group');
  });

  it('creates an empty project without title or viewport', () => {
    const templates: Template[] = [{ ...definition(), id: 't' }];
    expect(createEmptyProject(templates, [], ['#123456'])).toEqual({
      format: 'kelvaris', version: 1, name: 'Untitled project', nodes: [], edges: [],
      templates, libraryGroups: [], customColors: ['#123456'], canvases: [],
    });
  });

  it('creates frames and wires with their defaults', () => {
    expect(createFrame({ x: 1, y: 2 }, 'group-a')).toEqual({
      id: 'group-a', type: 'frame', position: { x: 1, y: 2 }, width: 272, height: 146,
      data: { title: 'New group', color: '#6edec4', opacity: 1, collapsed: false, manualSize: false },
    });
    expect(createFrame({ x: 0, y: 0 }).id).toMatch(/^group-[0-9a-f]{32}$/);
    expect(createWire('w', 'a', 'out', 'b', 'in')).toEqual({
      id: 'w', source: 'a', target: 'b', sourceHandle: 'out', targetHandle: 'in', arrow: 'forward',
    });
  });

  it('keeps the shared custom node from being changed through a copy', () => {
    const copy = { ...DEFAULT_CUSTOM_NODE };
    expect(() => copy.inputs.push(port('a', 'A', 'int'))).toThrow();
  });
});

describe('createTaskNode', () => {
  it('copies the definition body but not its identity', () => {
    const template = { ...definition({ note: 'n' }), id: 'tpl', groupId: 'g', format: 'kelvaris-node', version: 1 } as Template;
    const node = createTaskNode('n1', template, { x: 5, y: 6 });
    expect(node).toEqual({
      id: 'n1', type: 'task', position: { x: 5, y: 6 },
      data: { title: 'Step', kind: 'io', note: 'n', color: '#6edec4', opacity: 1, glyph: 'box', inputs: [], outputs: [], collapsed: false },
    });
    expect(Object.keys(node.data)).not.toContain('subgraph');
  });

  it('gives a table without a stored size the default size', () => {
    const node = createTaskNode('n', definition({ kind: 'table', table: createTable() }), { x: 0, y: 0 });
    expect(node.data.tableSize).toEqual({ width: 344, height: 212 });
  });
});

describe('instantiateDefinition', () => {
  it('gives in=out pairs one new id across inputs, outputs and original ports', () => {
    const a = port('a', 'A', 'int');
    const node = instantiateDefinition(
      definition({ inEqualsOut: true, inputs: [a], outputs: [a], originalPorts: { inputs: [a], outputs: [] } }),
      { x: 0, y: 0 },
    );
    const id = node.data.inputs[0].id;
    expect(node.id).toMatch(HEX_ID);
    expect(id).toMatch(PORT_ID);
    expect(node.data.outputs[0].id).toBe(id);
    expect(node.data.originalPorts?.inputs[0].id).toBe(id);
  });

  it('gives comments and dots their fixed ports, a dot typed by its first output', () => {
    const comment = instantiateDefinition(definition({ kind: 'comment' }), { x: 0, y: 0 });
    expect(comment.data.inputs).toEqual([port('comment-in', '', 'string')]);
    const dot = instantiateDefinition(
      definition({ kind: 'dot', inputs: [port('x', '', 'int')], outputs: [port('y', '', 'int')] }),
      { x: 0, y: 0 },
    );
    expect(dot.data.inputs).toEqual([port('dot-in', '', 'int')]);
    expect(dot.data.outputs).toEqual([port('dot-out', '', 'int')]);
  });

  it('keeps the inner ids of a packed definition and takes its ports from the boundary nodes', () => {
    const inPort = port('p-in', 'Rows', 'list');
    const outPort = port('p-out', 'Result', 'list');
    const boundary = (id: string, kind: 'input' | 'output', inputs: Port[], outputs: Port[]) => ({
      id, type: 'task' as const, position: { x: 0, y: 0 },
      data: { ...definition({ inputs, outputs }), collapsed: false, boundary: kind },
    });
    const subgraph: Graph = {
      nodes: [boundary('input-1', 'input', [], [inPort]), boundary('output-1', 'output', [outPort], [])],
      edges: [],
    };
    const node = instantiateDefinition(definition({ subgraph, inputs: [], outputs: [] }), { x: 0, y: 0 });
    expect(node.data.inputs).toEqual([inPort]);
    expect(node.data.outputs).toEqual([outPort]);
    expect(node.data.subgraph?.nodes.map((inner) => inner.id)).toEqual(['input-1', 'output-1']);
  });
});

describe('in=out', () => {
  const inputs = [port('a', 'A', 'int'), port('b', 'B', 'float')];
  const outputs = [port('b2', 'B', 'string'), port('c', 'C', 'list')];

  it('pairs by name, takes the input type and copies unmatched ports', () => {
    const data = setInEqualsOut(definition({ inputs, outputs }), true);
    expect(data.inEqualsOut).toBe(true);
    expect(data.inputs.map((p) => [p.name, p.type])).toEqual([['A', 'int'], ['B', 'float'], ['C', 'list']]);
    expect(data.outputs.map((p) => [p.name, p.type])).toEqual([['A', 'int'], ['B', 'float'], ['C', 'list']]);
    expect(data.inputs.slice(0, 2)).toEqual(inputs);
    expect(data.outputs[1].id).toBe('b2');
    expect(data.outputs[2]).toBe(outputs[1]);
    expect(data.outputs[0].id).toMatch(PORT_ID);
    expect(data.inputs[2].id).toMatch(PORT_ID);
    expect(data.originalPorts).toEqual({ inputs, outputs });

    const off = setInEqualsOut(data, false);
    expect(off).toEqual({ ...definition({ inputs, outputs }), inEqualsOut: false });
    expect(setInEqualsOut(data, true)).toBe(data);
  });

  it('loses no output when names repeat', () => {
    const paired = pairPortsByName({ inputs: [port('i', 'X', 'int')], outputs: [port('o1', 'X', 'int'), port('o2', 'X', 'int')] });
    expect(paired.outputs.map((p) => p.id)).toEqual(['o1', 'o2']);
    expect(paired.inputs).toHaveLength(2);
  });
});
