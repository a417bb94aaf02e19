// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { MAIN_LOCATION, graphAt } from '../../editing/locations';
import { setLanguage } from '../../i18n';
import { inside, project, task } from '../../model/fixtures.testing';
import { exportImageName, openedMessage } from './actionTexts';
import { projectWithLiveViewport } from './savedProject';

afterEach(() => {
  setLanguage('en');
});

describe('opened notification', () => {
  it.each([
    ['no replacement', undefined, 0, 'Project opened'],
    ['replacement that kept every wire', 0, 0, 'Replaced presets with library definitions'],
    ['replacement that removed wires', 3, 0, 'Replaced presets and removed 3 incompatible connections.'],
    ['dropped input wires only', undefined, 2, 'Project opened Kept the last connection for each input port and removed 2 extra connections.'],
    [
      'both',
      1,
      2,
      'Replaced presets and removed 1 incompatible connections. Kept the last connection for each input port and removed 2 extra connections.',
    ],
  ])('%s', (_case, removedEdges, removedInputEdges, text) => {
    expect(openedMessage('项目已打开', removedEdges, removedInputEdges)).toBe(text);
  });

  it('follows the interface language', () => {
    setLanguage('zh-CN');
    expect(openedMessage('项目已打开', 0)).toBe('已用节点库定义替换预定义节点');
  });
});

describe('export image name', () => {
  it.each([
    ['Flow', 'Main canvas', 'Flow - Main canvas'],
    ['', 'Side', 'Side'],
    ['Flow', '', 'Flow'],
    ['Flow', undefined, 'Flow'],
    ['', '', ''],
  ])('%j and %j', (name, title, expected) => {
    expect(exportImageName(name, title)).toBe(expected);
  });
});

describe('project with the live viewport', () => {
  const nested = project({
    nodes: [task('packed', { subgraph: inside([], [], [], []) })],
    canvases: [{ id: 'side', title: 'Side', graph: { nodes: [], edges: [] } }],
  });

  it('writes the viewport into the active graph only', () => {
    const viewport = { x: 5, y: -7, zoom: 0.5 };
    const saved = projectWithLiveViewport(nested, { path: ['packed'] }, viewport);
    expect(graphAt(saved, { path: ['packed'] })?.viewport).toEqual(viewport);
    expect(saved.viewport).toBeUndefined();
    expect(nested.nodes[0]).not.toBe(saved.nodes[0]);
    const side = projectWithLiveViewport(nested, { canvasId: 'side', path: [] }, viewport);
    expect(side.canvases[0].graph.viewport).toEqual(viewport);
  });

  it('keeps the project itself without a mounted canvas', () => {
    expect(projectWithLiveViewport(nested, null, { x: 0, y: 0, zoom: 1 })).toBe(nested);
    expect(projectWithLiveViewport(nested, MAIN_LOCATION, undefined)).toBe(nested);
  });
});
