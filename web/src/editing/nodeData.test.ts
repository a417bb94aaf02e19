import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import type { TaskNode } from '../model/records';
import { templateFromNode, updateFrameData, updateTaskData } from './nodeData';
import { boundary, dot, frame, frameOf, graph, packed, port, task, taskOf, wire } from './graphs.testing';

afterEach(() => setLanguage('zh-CN'));

describe('updateTaskData', () => {
  const g = graph([frame('f', { x: 0, y: 0 }, { width: 272, height: 158 }), task('t', { x: 24, y: 46 }, { title: 'T' }, { parentId: 'f' })]);

  it('returns the same graph for an id that names no task node', () => {
    expect(updateTaskData(g, 'f', { title: 'x' })).toBe(g);
    expect(updateTaskData(g, 'missing', { title: 'x' })).toBe(g);
  });

  it('returns a new graph when the values are equal', () => {
    const result = updateTaskData(g, 't', { title: 'T' });
    expect(result).not.toBe(g);
    expect(result.edges).toBe(g.edges);
  });

  it('takes the patch from a function of the current data and refits', () => {
    const result = updateTaskData(g, 't', (data) => ({ title: `${data.title}!`, collapsed: true }));
    expect(taskOf(result.nodes, 't').data).toMatchObject({ title: 'T!', collapsed: true });
    expect(frameOf(result.nodes, 'f').height).toBe(116);
  });

  describe('switching in=out', () => {
    const node = task('n', undefined, {
      inputs: [port('ia', 'a', 'int'), port('ib', 'b', 'float')],
      outputs: [port('ob', 'b', 'string'), port('oc', 'c', 'list')],
    });
    const src = task('src', undefined, { outputs: [port('o', 'o', 'int')] });
    const dst = task('dst', undefined, { inputs: [port('i', 'i', 'string'), port('j', 'j', 'string')] });
    const edges = [wire('in', 'src', 'o', 'n', 'ia'), wire('out', 'n', 'ob', 'dst', 'i')];
    const start = graph([src, node, dst], edges);

    it('pairs the ports by name and removes no wire', () => {
      const on = updateTaskData(start, 'n', { inEqualsOut: true });
      const { data } = taskOf(on.nodes, 'n');
      expect(data.inputs.map((p) => p.name)).toEqual(['a', 'b', 'c']);
      expect(data.outputs.map((p) => p.name)).toEqual(['a', 'b', 'c']);
      expect(data.outputs[1]).toEqual(port('ob', 'b', 'float'));
      expect(data.inputs.slice(0, 2).map((p) => p.id)).toEqual(['ia', 'ib']);
      expect(data.outputs[2].id).toBe('oc');
      expect(data.inEqualsOut).toBe(true);
      expect(on.edges).toBe(edges);
    });

    it('restores the earlier lists when switched off and drops wires on the partner ports', () => {
      const on = updateTaskData(start, 'n', { inEqualsOut: true });
      const { data } = taskOf(on.nodes, 'n');
      const wired = {
        ...on,
        edges: [...on.edges, wire('partner-out', 'n', data.outputs[0].id, 'dst', 'j'), wire('partner-in', 'src', 'o', 'n', data.inputs[2].id)],
      };
      const off = updateTaskData(wired, 'n', { inEqualsOut: false });
      expect(taskOf(off.nodes, 'n').data).toMatchObject({ inputs: node.data.inputs, outputs: node.data.outputs, inEqualsOut: false });
      expect(taskOf(off.nodes, 'n').data.originalPorts).toBeUndefined();
      expect(off.edges.map((w) => w.id)).toEqual(['in', 'out']);
    });

    it('changes nothing when asked for the current state', () => {
      const result = updateTaskData(start, 'n', { inEqualsOut: false });
      expect(taskOf(result.nodes, 'n').data).toEqual(node.data);
    });

    it.each([
      ['a comment', task('x', undefined, { kind: 'comment', inputs: [port('comment-in', '', 'string')], outputs: [port('comment-out', '', 'string')] })],
      ['a dot', dot('x')],
      ['a boundary node', boundary('x', 'input', [port('p')])],
      ['a packed node', packed('x', [port('p')], [port('q')])],
    ])('ignores the request for %s but applies the rest', (_, target: TaskNode) => {
      const result = updateTaskData(graph([target]), 'x', { inEqualsOut: true, note: 'kept' });
      const { data } = taskOf(result.nodes, 'x');
      expect(data.note).toBe('kept');
      expect(data.inEqualsOut).toBeUndefined();
      expect(data.inputs).toBe(target.data.inputs);
      expect(data.outputs).toBe(target.data.outputs);
    });
  });

  it('drops the wires of ports a patch takes away', () => {
    const g2 = graph(
      [task('a', undefined, { outputs: [port('o')] }), task('b', undefined, { inputs: [port('i'), port('k')] })],
      [wire('w1', 'a', 'o', 'b', 'i'), wire('w2', 'a', 'o', 'b', 'k')],
    );
    const result = updateTaskData(g2, 'b', { inputs: [port('k')] });
    expect(result.edges.map((w) => w.id)).toEqual(['w2']);
  });
});

describe('updateFrameData', () => {
  const g = graph([frame('f', { x: 0, y: 0 }, { width: 400, height: 300 }), task('t', { x: 24, y: 46 }, {}, { parentId: 'f' })]);

  it('merges the patch without refitting', () => {
    const result = updateFrameData(g, 'f', { collapsed: true, title: 'Named' });
    expect(frameOf(result.nodes, 'f')).toMatchObject({ width: 400, height: 300, data: { collapsed: true, title: 'Named', opacity: 1 } });
  });

  it('always returns a new graph, and leaves task nodes alone', () => {
    const result = updateFrameData(g, 't', { title: 'x' });
    expect(result).not.toBe(g);
    expect(result.nodes).toEqual(g.nodes);
  });
});

describe('templateFromNode', () => {
  it('takes the definition, not the placement or the template link', () => {
    const inner = packed('p', [port('x')], [port('y')], [task('in', undefined, {}, { selected: true })]);
    const node: TaskNode = {
      ...inner,
      position: { x: 5, y: 6 },
      data: { ...inner.data, title: 'Packed', note: 'n', templateId: 'old', collapsed: true, hidePortNames: true },
    };
    const template = templateFromNode(node, 'template-1');
    expect(template).toMatchObject({ id: 'template-1', title: 'Packed', note: 'n', hidePortNames: true, glyph: 'package', inputs: [port('x')] });
    for (const key of ['collapsed', 'boundary', 'templateId', 'groupId', 'position']) expect(template).not.toHaveProperty(key);
    expect(template.subgraph!.nodes.some((n) => 'selected' in n)).toBe(false);
  });

  it.each([
    ['zh-CN', '未命名节点'],
    ['en', 'Untitled node'],
  ] as const)('titles an untitled node in %s', (language, title) => {
    setLanguage(language);
    const template = templateFromNode(task('n', undefined, { title: '' }));
    expect(template.title).toBe(title);
    expect(template.id).toMatch(/^template-[0-9a-f]{32}$/);
  });
});
