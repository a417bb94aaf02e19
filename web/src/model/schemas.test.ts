import { describe, expect, it } from 'vitest';
import { frameNodeSchema, graphSchema, nodeDefinitionSchema, projectSchema, taskDataSchema, viewportSchema, wireSchema } from './schemas';
import { frame, port, project, task, taskData, wire } from './fixtures.testing';

describe('record schemas', () => {
  it('fills the definition defaults and keeps the field order whatever the input order', () => {
    const parsed = nodeDefinitionSchema.parse({
      outputs: [],
      inputs: [{ id: 'a', name: 'A', type: 'dictory' }],
      glyph: 'box',
      color: '#ABCDEF',
      title: 'T',
      extra: 1,
    });
    expect(parsed).toEqual({
      format: 'kelvaris-node',
      version: 1,
      title: 'T',
      kind: 'io',
      color: '#ABCDEF',
      opacity: 1,
      glyph: 'box',
      inputs: [{ id: 'a', name: 'A', type: 'dictionary' }],
      outputs: [],
    });
    expect(Object.keys(parsed)).toEqual(['format', 'version', 'title', 'kind', 'color', 'opacity', 'glyph', 'inputs', 'outputs']);
  });

  it('keeps a packed inside at its place in the data, before the task keys', () => {
    const { collapsed, ...definition } = taskData({ title: 'P' });
    const data = { collapsed, templateId: 't', ...definition, subgraph: { nodes: [], edges: [] } };
    expect(Object.keys(taskDataSchema.parse(data)).slice(-4)).toEqual(['outputs', 'subgraph', 'collapsed', 'templateId']);
  });

  it('fills wire and frame defaults and drops canvas-only keys', () => {
    const { arrow: _arrow, ...bare } = wire('w', 'a', 'o', 'b', 'i');
    expect(wireSchema.parse({ ...bare, selected: true, extra: 1 })).toEqual({ ...bare, arrow: 'forward' });
    const node = frame('f');
    const parsed = frameNodeSchema.parse({
      ...node,
      selected: true,
      preview: { x: 0, y: 0, width: 1, height: 1 },
      data: { title: '', color: '#6edec4' },
    });
    expect(parsed).toEqual({ ...node, data: { title: '', color: '#6edec4', opacity: 1, collapsed: false, manualSize: false } });
    expect(graphSchema.parse({ nodes: [{ ...task('t'), selected: true }], edges: [] }).nodes[0]).not.toHaveProperty('selected');
  });

  it('fills the project defaults, needs templates and normalises custom colours', () => {
    const { libraryGroups: _g, customColors: _c, canvases: _v, ...bare } = project();
    expect(projectSchema.parse(bare)).toEqual(project());
    const { templates: _t, ...withoutTemplates } = project();
    expect(projectSchema.safeParse(withoutTemplates).success).toBe(false);
    const colors = projectSchema.parse(project({ customColors: ['#ABCDEF', '#abcdef', '#6EDEC4'] })).customColors;
    expect(colors).toEqual(['#abcdef']);
  });

  it.each([
    ['a title of blanks', { title: '   ', nodes: [], edges: [] }],
    ['zoom below the limit', { nodes: [], edges: [], viewport: { x: 0, y: 0, zoom: 0.1 } }],
    ['zoom above the limit', { nodes: [], edges: [], viewport: { x: 0, y: 0, zoom: 3.5 } }],
    ['an extra key in a table', { nodes: [task('t', { kind: 'table', table: { showTitle: true, rows: 1, columns: 1, rowHeights: [], columnWidths: [], cells: [], style: 1 } as never })], edges: [] }],
    ['an id outside the pattern', { nodes: [task('a b')], edges: [] }],
    ['a short colour', { nodes: [task('t', { color: '#fff' })], edges: [] }],
    ['opacity above 1', { nodes: [task('t', { opacity: 1.5 })], edges: [] }],
    ['a port type outside the list', { nodes: [task('t', { inputs: [{ ...port('p'), type: 'map' as never }] })], edges: [] }],
    ['a comment size below the minimum', { nodes: [task('t', { commentSize: { width: 149, height: 90 } })], edges: [] }],
  ])('refuses %s', (_name, graph) => {
    expect(graphSchema.safeParse(graph).success).toBe(false);
  });

  it('trims a graph title and accepts the zoom limits', () => {
    expect(graphSchema.parse({ title: '  Main  ', nodes: [], edges: [] }).title).toBe('Main');
    expect(viewportSchema.safeParse({ x: 0, y: 0, zoom: 0.12 }).success).toBe(true);
    expect(viewportSchema.safeParse({ x: 0, y: 0, zoom: 3 }).success).toBe(true);
  });
});
