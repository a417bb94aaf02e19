import { afterEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../i18n';
import { project } from '../model/fixtures.testing';
import { addCanvas } from './canvases';

afterEach(() => setLanguage('zh-CN'));

const empty = { nodes: [], edges: [] };

describe('addCanvas', () => {
  it('titles a new canvas with the first free number from 2', () => {
    setLanguage('en');
    const start = project({ canvases: [{ id: 'c2', title: 'Canvas 2', graph: empty }, { id: 'c3', title: 'Canvas 3', graph: empty }] });
    const result = addCanvas(start, 'c4');
    expect(result.canvases[2]).toEqual({ id: 'c4', title: 'Canvas 4', graph: empty });
  });

  it('uses the Chinese prefix in Chinese and a given title as it stands', () => {
    expect(addCanvas(project(), 'c').canvases[0].title).toBe('画布 2');
    expect(addCanvas(project(), 'c', ' Raw ').canvases[0].title).toBe(' Raw ');
  });

  it('always returns a new project', () => {
    const start = project();
    expect(addCanvas(start, 'c')).not.toBe(start);
  });

  it('refuses an id another canvas has', () => {
    const start = project({ canvases: [{ id: 'c', title: 'A', graph: empty }] });
    expect(() => addCanvas(start, 'c')).toThrow('项目中存在重复的画布或节点库分组标识。');
  });
});
