import { describe, expect, it } from 'vitest';
import type { GraphNode, ProjectDocument, TaskNode } from './records';
import {
  collectTemplates,
  definitionSignature,
  inferTemplateIds,
  mergeTemplateBundle,
  normalizeProject,
  removeTemplates,
} from './templates';
import { inside, port, project, task, taskData, template } from './fixtures.testing';
import { serializeProject } from './write';

const dataOf = (node: GraphNode | undefined) => (node as TaskNode).data;

describe('definitionSignature', () => {
  const base = template('a', { inputs: [port('x', 'X'), port('y', 'Y', 'float')] });

  it.each([
    ['other port ids', { inputs: [port('x2', 'X'), port('y2', 'Y', 'float')] }],
    ['a false hidePortNames', { hidePortNames: false }],
    ['no format, version or opacity', { format: undefined, version: undefined }],
    ['node-only keys', { id: 'b', groupId: 'g', collapsed: true, templateId: 't' }],
  ])('ignores %s', (_name, change) => {
    expect(definitionSignature({ ...base, ...change } as never)).toBe(definitionSignature(base));
  });

  it.each([
    ['ports in another order', { inputs: [port('y', 'Y', 'float'), port('x', 'X')] }],
    ['another port type', { inputs: [port('x', 'X', 'list'), port('y', 'Y', 'float')] }],
    ['a true hidePortNames', { hidePortNames: true }],
    ['another colour', { color: '#000000' }],
    ['an inside', { subgraph: inside([], []) }],
  ])('tells apart %s', (_name, change) => {
    expect(definitionSignature({ ...base, ...change })).not.toBe(definitionSignature(base));
  });
});

describe('inferTemplateIds', () => {
  it('returns a project without templates as it is', () => {
    const value = project({ nodes: [task('n')] });
    expect(inferTemplateIds(value)).toBe(value);
  });

  it('sets the one matching template, also in packed insides, and none when the match is ambiguous', () => {
    const value = project({
      nodes: [task('n', { title: 'Load' }), task('p', { subgraph: inside([], [], [task('deep', { title: 'Load' })]) })],
      templates: [template('t1', { title: 'Load' }), template('t2', { title: 'Load', color: '#000000' })],
    });
    const result = inferTemplateIds(value);
    expect(dataOf(result.nodes[0]).templateId).toBe('t1');
    expect(dataOf(dataOf(result.nodes[1]).subgraph?.nodes[2]).templateId).toBe('t1');
    // Boundary nodes are never matched.
    expect(dataOf(dataOf(result.nodes[1]).subgraph?.nodes[0])).not.toHaveProperty('templateId');

    const twins = inferTemplateIds({ ...value, templates: [template('t1', { title: 'Load' }), template('t2', { title: 'Load' })] });
    expect(dataOf(twins.nodes[0])).not.toHaveProperty('templateId');
  });
});

describe('collectTemplates and mergeTemplateBundle', () => {
  it('collects the templates the graphs need, through templates’ insides, and synthesises lost ones', () => {
    const value = project({
      nodes: [task('n', { templateId: 'outer' }), task('lost', { title: 'Lost', templateId: 'gone', collapsed: true })],
      templates: [
        template('unused'),
        template('inner', { groupId: 'g2' }),
        template('outer', { groupId: 'g1', subgraph: inside([], [], [task('x', { templateId: 'inner' })]) }),
      ],
      libraryGroups: [
        { id: 'g1', title: 'One' },
        { id: 'g2', title: 'Two' },
        { id: 'g3', title: 'Three' },
      ],
    });
    const bundle = collectTemplates(value);
    expect(bundle.templates.map((t) => t.id)).toEqual(['inner', 'outer', 'gone']);
    const { collapsed: _collapsed, ...lost } = taskData({ title: 'Lost' });
    expect(bundle.templates[2]).toStrictEqual({ ...lost, id: 'gone' });
    expect(bundle.libraryGroups.map((g) => g.id)).toEqual(['g1', 'g2']);
  });

  it('adds only new ids, the project’s entries winning', () => {
    const value = project({ templates: [template('a', { title: 'Mine' })] });
    const merged = mergeTemplateBundle(value, {
      templates: [template('a', { title: 'Theirs' }), template('b')],
      libraryGroups: [{ id: 'g', title: 'G' }],
    });
    expect(merged.templates.map((t) => [t.id, t.title])).toEqual([
      ['a', 'Mine'],
      ['b', 'Task'],
    ]);
    expect(merged.libraryGroups).toHaveLength(1);
    expect(mergeTemplateBundle(value, { templates: [template('a')], libraryGroups: [] })).toBe(value);
  });
});

describe('removeTemplates and normalizeProject', () => {
  it('removes templates and every reference to them, keeping untouched nodes', () => {
    const keep = task('keep', { templateId: 'b' });
    const value = project({
      nodes: [keep, task('p', { subgraph: inside([], [], [task('x', { templateId: 'a' })]) })],
      templates: [template('a'), template('b')],
    });
    const result = removeTemplates(value, ['a']);
    expect(result.templates.map((t) => t.id)).toEqual(['b']);
    expect(result.nodes[0]).toBe(keep);
    expect(dataOf(dataOf(result.nodes[1]).subgraph?.nodes[2])).not.toHaveProperty('templateId');
    expect(removeTemplates(value, [])).toBe(value);
  });

  it('drops built-in templates and groups in the built-in folder', () => {
    const value = project({
      nodes: [task('n', { templateId: 'source' })],
      templates: [template('source'), template('mine', { groupId: 'basic-group' })],
      libraryGroups: [{ id: 'basic-group', title: 'Mine', path: 'basic/extra' }],
    });
    const result = normalizeProject(value);
    expect(result.templates).toEqual([template('mine')]);
    expect(result.libraryGroups).toEqual([]);
    expect(dataOf(result.nodes[0])).not.toHaveProperty('templateId');
  });

  it('never brings back a built-in template from a dangling reference', () => {
    const value = project({ nodes: [task('n', { templateId: 'math' }), task('m', { templateId: 'custom' })] });
    const result = normalizeProject(value);
    expect(result.templates.map((t) => t.id)).toEqual(['custom']);
    expect(dataOf(result.nodes[0])).not.toHaveProperty('templateId');
  });

  it('appends a template for a dangling reference when writing, and returns a clean project as it is', () => {
    const written: ProjectDocument = JSON.parse(
      serializeProject(project({ nodes: [task('n', { title: 'Kept', templateId: 'lost' })], templates: [template('a')] })),
    );
    expect(written.templates.map((t) => [t.id, t.title])).toEqual([
      ['a', 'Task'],
      ['lost', 'Kept'],
    ]);
    const clean = project({ nodes: [task('n', { templateId: 'a' })], templates: [template('a')] });
    expect(normalizeProject(clean)).toBe(clean);
  });
});
