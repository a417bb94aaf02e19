import { describe, expect, it } from 'vitest';
import { inside, port, project, task, wire } from '../model/fixtures.testing';
import { conflictNames, listTemplateConflicts, matchPorts, replaceConflictingTemplates } from './conflicts';
import { preset } from './library.testing';

describe('listTemplateConflicts', () => {
  it('matches by id, else by name, and ignores groups and equal definitions', () => {
    const own = project({ templates: [preset('t1', 'Filter'), preset('same', 'Same', { groupId: 'g' }), preset('alone', 'Alone')] });
    const library = [preset('t9', 'filter ', { color: '#ee8ba4' }), preset('same', 'Same')];
    const conflicts = listTemplateConflicts(own, library);
    expect(conflicts.map((c) => [c.embedded.id, c.local.id])).toEqual([['t1', 't9']]);
    expect(conflictNames([...conflicts, { embedded: preset('untitled', ''), local: library[0] }])).toBe('Filter、untitled');
  });
});

describe('matchPorts', () => {
  it('pairs by id, then name and type, then name', () => {
    const matched = matchPorts([port('a', 'Value', 'int'), port('b', 'Gone'), port('c', 'Keep')], [port('x', 'Value', 'float'), port('c', 'Renamed'), port('y', 'Limit')]);
    expect([...matched]).toEqual([
      ['c', 'c'],
      ['a', 'x'],
    ]);
  });
});

describe('replaceConflictingTemplates', () => {
  const old = preset('t1', 'Filter', { inputs: [port('in', 'Value', 'int'), port('lost', 'Lost')], outputs: [port('out', 'Out')] });
  const local = preset('t9', 'filter ', { color: '#ee8ba4', inputs: [port('v', 'Value', 'float'), port('l', 'Limit')], outputs: [port('o', 'Out')] });

  it('rebuilds nodes of replaced presets everywhere, keeping the wires their ports can take', () => {
    const made = (id: string) => task(id, { ...old, templateId: 't1', collapsed: true });
    const nested = task('packed', { title: 'Packed', subgraph: inside([], [], [made('deep'), task('feed', { outputs: [port('f')] })], [wire('w3', 'feed', 'f', 'deep', 'in')]) });
    const source = task('src', { outputs: [port('s')] });
    const own = project({
      templates: [{ ...old, groupId: 'g' }],
      libraryGroups: [{ id: 'g', title: 'G' }],
      nodes: [source, made('n'), nested],
      edges: [wire('w1', 'src', 's', 'n', 'in'), wire('w2', 'src', 's', 'n', 'lost')],
    });
    const { project: result, removedEdges } = replaceConflictingTemplates(own, listTemplateConflicts(own, [local]));
    expect(removedEdges).toBe(1);
    expect(result.templates).toEqual([{ ...local, groupId: 'g' }]);
    const rebuilt = result.nodes.find((node) => node.id === 'n')!;
    expect(rebuilt.type === 'task' && rebuilt.data).toMatchObject({ title: 'filter ', color: '#ee8ba4', templateId: 't9', collapsed: true });
    const newValue = rebuilt.type === 'task' ? rebuilt.data.inputs[0].id : '';
    expect(result.edges).toEqual([{ ...wire('w1', 'src', 's', 'n', newValue) }]);
    const packed = result.nodes.find((node) => node.id === 'packed')!;
    const deep = packed.type === 'task' ? packed.data.subgraph!.nodes.find((node) => node.id === 'deep')! : undefined;
    expect(deep?.type === 'task' && deep.data.templateId).toBe('t9');
    expect(packed.type === 'task' && packed.data.subgraph!.edges).toHaveLength(1);
  });

  it('only swaps the templates when no node uses them', () => {
    const own = project({ templates: [old] });
    const { project: result, removedEdges } = replaceConflictingTemplates(own, listTemplateConflicts(own, [local]));
    expect(removedEdges).toBe(0);
    expect(result.templates.map((t) => t.id)).toEqual(['t9']);
  });
});
