import { describe, expect, it, vi } from 'vitest';
import { parseNodeDefinition, parseProject, parseProjectText } from './read';
import type { ProjectDocument } from './records';
import { frame, inside, port, project, task, template, wire } from './fixtures.testing';

const text = (value: unknown) => JSON.stringify(value);
const read = (value: ProjectDocument, options = {}) => parseProject(JSON.parse(text(value)), options);

describe('parseProjectText', () => {
  it('reads text after leading blank lines', () => {
    expect(parseProjectText(`\n\n  ${text(project())}`).name).toBe('Project');
  });

  it.each([
    ['trailing garbage', `${text(project())} x`],
    ['no JSON at all', 'kelvaris'],
    ['empty text', ''],
  ])('refuses %s as invalid JSON', (_name, input) => {
    expect(() => parseProjectText(input)).toThrow('项目文件不是有效的 JSON。');
  });
});

describe('parseProject header and schema', () => {
  const bare = project() as unknown as Record<string, unknown>;
  const { version: _v, ...withoutVersion } = bare;
  it.each([
    ['an array', [], '文件不是 Kelvaris 项目。'],
    ['no version', withoutVersion, '文件不是 Kelvaris 项目。'],
    ['a node format', { ...bare, format: 'kelvaris-node' }, '文件不是 Kelvaris 项目。'],
    ['version "1"', { ...bare, version: '1' }, '项目文件版本号无效。'],
    ['version 1.5', { ...bare, version: 1.5 }, '项目文件版本号无效。'],
    ['version 2', { ...bare, version: 2 }, '不支持的项目文件版本（文件 / 支持）：2 / 1'],
    ['no templates', { ...bare, templates: undefined }, '项目内容不完整，或包含无效的节点、端口或视图。'],
    [
      'a node of type note',
      { ...bare, nodes: [{ id: 'n-1', type: 'note', data: { title: 'Memo' } }] },
      '未知节点类型 "note" · Memo (n-1)',
    ],
    ['a node without a type', { ...bare, nodes: [{ id: 'n-1' }] }, '未知节点类型 ? · n-1'],
    [
      'an unknown kind',
      { ...bare, nodes: [task('node-7', { title: ' Load ', kind: 'chart' as never })] },
      '不支持的节点类型 "chart" · Load (node-7)',
    ],
    [
      'an unknown kind in a template',
      { ...bare, templates: [template('t-1', { title: 'Tpl', kind: 5 as never })] },
      '不支持的节点类型 5 · Tpl (t-1)',
    ],
    ['a node version 2', { ...bare, nodes: [task('n', { version: 2 as never })] }, '不支持的节点文件版本（文件 / 支持）：2 / 1'],
    ['a node format other', { ...bare, nodes: [task('n', { format: 'other' as never })] }, '文件不是 Kelvaris 节点。'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => parseProject(value)).toThrow(expect.objectContaining({ message }));
  });
});

describe('parseProject structure', () => {
  const a = task('a', { outputs: [port('out')] });
  const b = task('b', { inputs: [port('in')] });

  it.each([
    ['duplicate node ids', project({ nodes: [a, { ...b, id: 'a' }] }), '项目中存在重复的标识。'],
    ['a parent that is a task node', project({ nodes: [a, { ...b, parentId: 'a' }] }), '项目中的节点引用了不存在的分组。'],
    [
      'a frame cycle',
      project({ nodes: [frame('f1', { parentId: 'f2' }), frame('f2', { parentId: 'f1' })] }),
      '项目中的分组存在循环嵌套。',
    ],
    ['an Input node on the main canvas', project({ nodes: [task('i', { boundary: 'input' })] }), '每个打包节点必须包含一个 Input 和一个 Output 接口。'],
    [
      'an Input node with inputs',
      project({ nodes: [task('p', { subgraph: { nodes: [task('i', { boundary: 'input', inputs: [port('x')] })], edges: [] } })] }),
      '项目中的 Input 或 Output 接口定义无效。',
    ],
    [
      'two Output nodes in an inside',
      project({ nodes: [task('p', { subgraph: inside([], [], [task('o2', { boundary: 'output' })]) })] }),
      '每个打包节点必须包含一个 Input 和一个 Output 接口。',
    ],
    [
      'packed ports that differ from the inside',
      project({ nodes: [task('p', { inputs: [port('x')], subgraph: inside([port('y')], []) })] }),
      '打包节点的端口与内部 Input、Output 接口不一致。',
    ],
    [
      'two identical wires',
      project({ nodes: [a, b], edges: [wire('w1', 'a', 'out', 'b', 'in'), wire('w2', 'a', 'out', 'b', 'in')] }),
      '项目中存在重复的连接或失效的端口引用。',
    ],
    ['a wire to the same node', project({ nodes: [task('s', { inputs: [port('in')], outputs: [port('out')] })], edges: [wire('w', 's', 'out', 's', 'in')] }), '项目中存在重复的连接或失效的端口引用。'],
    ['a wire from an input port', project({ nodes: [a, b], edges: [wire('w', 'b', 'in', 'a', 'out')] }), '项目中存在重复的连接或失效的端口引用。'],
    ['a wire to a frame', project({ nodes: [a, frame('f')], edges: [wire('w', 'a', 'out', 'f', 'in')] }), '项目中存在重复的连接或失效的端口引用。'],
    ['an unknown template', project({ nodes: [task('node-7', { title: 'Load', templateId: 't-1' })] }), '项目引用了未知的预定义节点 "t-1" · Load (node-7)'],
    ['duplicate template ids', project({ templates: [template('t'), template('t')] }), '项目中存在重复的模板标识。'],
    [
      'duplicate canvas ids',
      project({ canvases: [{ id: 'c', title: 'A', graph: { nodes: [], edges: [] } }, { id: 'c', title: 'B', graph: { nodes: [], edges: [] } }] }),
      '项目中存在重复的画布或节点库分组标识。',
    ],
    ['a template in a missing group', project({ templates: [template('t', { groupId: 'g' })] }), '有预定义节点引用了不存在的节点库分组。'],
    [
      'a bad node inside a template',
      project({ templates: [template('t', { subgraph: inside([], [], [task('x', { kind: 'dot' })]) })] }),
      'Dot 需要各一个同类型的无名称输入和输出端口。',
    ],
  ])('refuses %s', (_name, value, message) => {
    expect(() => read(value)).toThrow(expect.objectContaining({ message }));
  });

  it('keeps only the later of two wires into one input port and reports the drop', () => {
    const c = task('c', { outputs: [port('out')] });
    const onRemovedInputEdges = vi.fn();
    const result = read(
      project({ nodes: [a, b, c], edges: [wire('w1', 'a', 'out', 'b', 'in'), wire('w2', 'c', 'out', 'b', 'in')] }),
      { onRemovedInputEdges },
    );
    expect(result.edges.map((edge) => edge.id)).toEqual(['w2']);
    expect(onRemovedInputEdges).toHaveBeenCalledExactlyOnceWith(1);
    const quiet = vi.fn();
    read(project({ nodes: [a, b], edges: [wire('w1', 'a', 'out', 'b', 'in')] }), { onRemovedInputEdges: quiet });
    expect(quiet).not.toHaveBeenCalled();
  });

  it('accepts an unknown template when embedded templates are not required', () => {
    const value = project({ nodes: [task('n', { templateId: 't-1' })] });
    expect(read(value, { requireEmbeddedTemplates: false }).nodes[0]).toMatchObject({ data: { templateId: 't-1' } });
  });

  it('orders frames before their members and infers template ids', () => {
    const result = read(
      project({
        nodes: [task('t', { title: 'Load' }), frame('inner', { parentId: 'outer' }), frame('outer')],
        templates: [template('tpl', { title: 'Load' })],
      }),
    );
    expect(result.nodes.map((node) => node.id)).toEqual(['outer', 'inner', 't']);
    expect(result.nodes[2]).toMatchObject({ data: { templateId: 'tpl' } });
  });

  it('retypes dots through canvases and packed insides alike', () => {
    const dot = (id: string) => task(id, { kind: 'dot', glyph: 'dot', inputs: [port('dot-in', '', 'list')], outputs: [port('dot-out', '', 'list')] });
    const graph = {
      nodes: [task('src', { outputs: [port('o', 'O', 'int')] }), dot('d1'), dot('d2')],
      edges: [wire('w1', 'src', 'o', 'd1', 'dot-in'), wire('w2', 'd1', 'dot-out', 'd2', 'dot-in')],
    };
    const result = read(project({ canvases: [{ id: 'c', title: 'C', graph }] }));
    const types = result.canvases[0].graph.nodes.slice(1).map((node) => node.type === 'task' && node.data.inputs[0].type);
    expect(types).toEqual(['int', 'int']);
  });
});

describe('parseNodeDefinition', () => {
  it('reads a node file with defaults and its groupId', () => {
    const { format: _f, version: _v, ...file } = template('n', { groupId: 'g' });
    expect(parseNodeDefinition(file)).toMatchObject({ format: 'kelvaris-node', version: 1, id: 'n', groupId: 'g' });
  });

  it.each([
    ['no id', { ...template('n'), id: undefined }, '节点文件内容不完整，或包含无效的节点或端口。'],
    ['format other', { ...template('n'), format: 'other' }, '文件不是 Kelvaris 节点。'],
    ['format null', { ...template('n'), format: null }, '文件不是 Kelvaris 节点。'],
    ['version 1.5', { ...template('n'), version: 1.5 }, '节点文件版本号无效。'],
    ['kind chart', { ...template('n', { title: 'Chart' }), kind: 'chart' }, '不支持的节点类型 "chart" · Chart (n)'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => parseNodeDefinition(value)).toThrow(expect.objectContaining({ message }));
  });

  it('does not check template references inside a packed definition', () => {
    const packed = template('n', { subgraph: inside([], [], [task('x', { templateId: 'elsewhere' })]) });
    expect(parseNodeDefinition(packed).subgraph?.nodes).toHaveLength(3);
  });
});
