import { afterAll, describe, expect, it } from 'vitest';
import { currentLanguage, setLanguage } from '../i18n';
import { systemDefinitions } from '../model/systemDefinitions';
import { createSampleProject } from './sample';

const initial = currentLanguage();
afterAll(() => setLanguage(initial));

describe('createSampleProject', () => {
  it('builds the sample in English, with the frame fitted around its two members', () => {
    setLanguage('en');
    const project = createSampleProject();
    expect(project.name).toBe('Data processing example');
    expect(project.nodes.map((node) => [node.id, node.parentId, node.position])).toEqual([
      ['group-transform', undefined, { x: 328, y: 56 }],
      ['source', undefined, { x: 12, y: 121 }],
      ['parameters', undefined, { x: 12, y: 310 }],
      ['filter', 'group-transform', { x: 24, y: 46 }],
      ['merge', 'group-transform', { x: 24, y: 257 }],
      ['output', undefined, { x: 694, y: 205 }],
    ]);
    expect(project.nodes[0]).toMatchObject({ width: 272, height: 397, data: { title: 'Data transformation' } });
    expect(project.nodes.filter((node) => node.selected).map((node) => node.id)).toEqual(['filter']);
    expect(project.nodes.some((node) => node.type === 'task' && node.data.templateId !== undefined)).toBe(false);
    expect(project.edges.map((wire) => [wire.id, wire.source, wire.sourceHandle, wire.target, wire.targetHandle])).toEqual([
      ['source-filter', 'source', 'rows', 'filter', 'rows'],
      ['parameters-filter', 'parameters', 'limit', 'filter', 'limit'],
      ['parameters-merge', 'parameters', 'settings', 'merge', 'settings'],
      ['filter-output', 'filter', 'result', 'output', 'result'],
      ['merge-output', 'merge', 'result', 'output', 'note'],
    ]);
  });

  it('stores Chinese titles when made in Chinese', () => {
    setLanguage('zh-CN');
    const project = createSampleProject();
    expect(project.name).toBe('数据处理示例');
    expect(project.nodes.find((node) => node.id === 'filter')?.data.title).toBe('筛选记录');
  });

  it('falls back to an empty project when a built-in is missing', () => {
    setLanguage('en');
    const project = createSampleProject(systemDefinitions.filter(({ definition }) => definition.id !== 'merge'));
    expect(project.nodes).toEqual([]);
    expect(project.name).toBe('Untitled project');
  });
});
