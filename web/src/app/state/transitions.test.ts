import { describe, expect, it } from 'vitest';
import { deleteNodes } from '../../editing/deleting';
import { locationKey } from '../../editing/locations';
import { setSelection } from '../../editing/selection';
import { project, task } from '../../model/fixtures.testing';
import { deriveEditor } from './derived';
import { MAIN_LOCATION, DEEP, PACKED, SIDE, rootWith } from './state.testing';
import {
  closeCanvasTabState,
  createCanvasState,
  deleteCanvasLocationState,
  installLocalDocumentState,
  installProjectState,
  openNestedCanvasState,
  reopenCanvasTabState,
  selectCanvasState,
  storeViewportState,
  undoRedoState,
  updateActiveGraphState,
  updateProjectState,
} from './transitions';
import type { RootState } from './rootState';
import { cloudSummary } from '../cloud/cloud.testing';

const titles = (state: RootState) => deriveEditor(state).tabs.open.map((tab) => tab.title);
const activeKey = (state: RootState) => deriveEditor(state).activeKey;

function openDeep(): RootState {
  let state = openNestedCanvasState(rootWith(), 'packed');
  state = openNestedCanvasState(state, 'deep');
  return state;
}

describe('start and tabs', () => {
  it('starts on the main canvas with the tabs of the project', () => {
    const state = rootWith();
    expect(titles(state)).toEqual(['主画布', 'Side']);
    expect(deriveEditor(state).active).toEqual(MAIN_LOCATION);
  });

  it('has no tabs and no canvas without a project', () => {
    const derived = deriveEditor(rootWith(project({ name: '' }), '未打开项目'));
    expect(derived).toMatchObject({ hasProject: false, dirty: false, active: null });
    expect(derived.tabs.tabs).toEqual([]);
  });

  it('starts unsaved from a dirty draft', () => {
    expect(deriveEditor(rootWith(project(), '本地草稿', true)).dirty).toBe(true);
  });

  it('opens nested canvases only for packed nodes, each tab once', () => {
    let state = openDeep();
    expect(titles(state)).toEqual(['主画布', 'Side', 'Packed', 'Deep']);
    expect(activeKey(state)).toBe(locationKey(DEEP));
    expect(openNestedCanvasState(state, 'inlet')).toBe(state);
    state = selectCanvasState(state, MAIN_LOCATION);
    state = openNestedCanvasState(state, 'packed');
    expect(titles(state)).toEqual(['主画布', 'Side', 'Deep', 'Packed']);
  });

  it("closing the active nested tab activates its parent's tab", () => {
    const state = closeCanvasTabState(openDeep(), DEEP);
    expect(activeKey(state)).toBe(locationKey(PACKED));
    expect(deriveEditor(state).tabs.closed.map((tab) => tab.title)).toEqual(['Deep']);
  });

  it('closing an active tab without an open parent goes to its right, then its left neighbour', () => {
    let state = closeCanvasTabState(rootWith(), MAIN_LOCATION);
    expect(deriveEditor(state).active).toEqual(SIDE);
    state = closeCanvasTabState(state, SIDE);
    expect(deriveEditor(state).active).toBeNull();
    state = reopenCanvasTabState(state, MAIN_LOCATION);
    expect(titles(state)).toEqual(['主画布']);
    expect(deriveEditor(state).active).toEqual(MAIN_LOCATION);
  });

  it('keeps the viewport of the canvas it leaves, without an undo step', () => {
    const state = selectCanvasState(rootWith(), SIDE, { x: 5, y: 6, zoom: 0.5 });
    expect(state.document.project.viewport).toEqual({ x: 5, y: 6, zoom: 0.5 });
    expect(state.document.history.undo).toHaveLength(0);
    expect(selectCanvasState(state, SIDE)).toBe(state);
  });

  it('drops a nested tab while its packed node is deleted and lists it again after undo', () => {
    let state = openDeep();
    state = selectCanvasState(state, MAIN_LOCATION);
    state = updateActiveGraphState(state, (graph) => deleteNodes(graph, ['packed']));
    expect(titles(state)).toEqual(['主画布', 'Side']);
    state = undoRedoState(state, 'undo');
    expect(titles(state)).toEqual(['主画布', 'Side', 'Packed', 'Deep']);
  });

  it('empties and closes the main canvas when it is deleted; undo restores the contents but not the tab', () => {
    let state = openDeep();
    state = selectCanvasState(state, MAIN_LOCATION);
    state = deleteCanvasLocationState(state, MAIN_LOCATION);
    expect(state.document.project.nodes).toEqual([]);
    expect(deriveEditor(state).active).toEqual(SIDE);
    expect(titles(state)).toEqual(['Side']);
    state = undoRedoState(state, 'undo');
    expect(state.document.project.nodes).toHaveLength(2);
    expect(titles(state)).toEqual(['Side']);
    expect(deriveEditor(state).tabs.closed.map((tab) => tab.title)).toEqual(['主画布']);
  });

  it("deleting a nested canvas from its tab activates its parent's tab", () => {
    const state = deleteCanvasLocationState(openDeep(), DEEP);
    expect(activeKey(state)).toBe(locationKey(PACKED));
    expect(state.subgraphTabs).toEqual([PACKED]);
    expect(state.document.history.undo).toHaveLength(1);
  });

  it('creates a canvas as one undo step and switches to it', () => {
    const state = createCanvasState(rootWith(), 'canvas-new');
    expect(activeKey(state)).toBe('canvas-new');
    expect(state.document.history.undo).toHaveLength(1);
  });
});

describe('updates and installs', () => {
  it('keeps selection and stored viewports out of the history and the unsaved state', () => {
    let state = updateActiveGraphState(rootWith(), (graph) => setSelection(graph, ['plain'], []), false);
    state = storeViewportState(state, { x: 1, y: 1, zoom: 1 });
    expect(deriveEditor(state)).toMatchObject({ dirty: false, canUndo: false, hasSelection: true });
    expect(storeViewportState(state, { x: 1, y: 1, zoom: 1 })).toBe(state);
  });

  it('marks a recorded change unsaved', () => {
    const state = updateProjectState(rootWith(), (p) => ({ ...p, name: 'x' }));
    expect(deriveEditor(state)).toMatchObject({ dirty: true, canUndo: true });
  });

  it('resets tabs, cut marks, panel and search on install and mounts a fresh canvas', () => {
    let state = openDeep();
    state = {
      ...state,
      closedTabs: new Set(['side']),
      clipboard: { fragment: { nodes: [], edges: [] }, templates: { templates: [], libraryGroups: [] }, source: MAIN_LOCATION, cutIds: new Set(['a']), pasteCount: 0 },
      searchOpen: true,
      view: { ...state.view, panel: 'library' },
    };
    state = updateProjectState(state, (p) => ({ ...p, name: 'changed' }));
    const installed = installProjectState(state, project({ nodes: [task('n')] }), '新项目');
    expect(installed).toMatchObject({ fileState: '新项目', subgraphTabs: [], searchOpen: false, mount: state.mount + 1, location: MAIN_LOCATION });
    expect(installed.closedTabs.size).toBe(0);
    expect(installed.clipboard).not.toHaveProperty('cutIds');
    expect(installed.clipboard?.fragment).toBe(state.clipboard?.fragment);
    expect(installed.view.panel).toBeNull();
    expect(deriveEditor(installed)).toMatchObject({ dirty: false, canUndo: false });
  });

  it('leaves no canvas open when installing the no-project label', () => {
    expect(deriveEditor(installProjectState(rootWith(), project(), '未打开项目')).active).toBeNull();
  });

  it('drops the clipboard and the cloud context when a local document replaces a cloud project', () => {
    const clipboard = { fragment: { nodes: [], edges: [] }, templates: { templates: [], libraryGroups: [] }, source: MAIN_LOCATION, pasteCount: 1 };
    const cloud = { ...rootWith(), clipboard, cloudProject: cloudSummary(), preCloudSnapshot: null };
    const local = installLocalDocumentState(cloud, project(), '本地草稿', { kind: 'desktop', path: '/p' });
    expect(local).toMatchObject({ clipboard: null, cloudProject: null, fileTarget: { kind: 'desktop', path: '/p' } });
    expect(installLocalDocumentState({ ...cloud, cloudProject: null }, project(), '新项目').clipboard).toBe(clipboard);
  });
});
