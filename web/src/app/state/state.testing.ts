// A small editor record for the state tests: a main canvas with one packed
// node (with a packed node inside it) and one further canvas.
import { MAIN_LOCATION, type CanvasLocation } from '../../editing/locations';
import type { ProjectDocument } from '../../model/records';
import { inside, project, task } from '../../model/fixtures.testing';
import type { FileStateLabel } from '../../files/fileState';
import { createRootState, type RootState } from './rootState';
import { initialViewState } from './viewState';

export function sampleProject(): ProjectDocument {
  const inner = inside([], [], [task('deep', { title: 'Deep', subgraph: inside([], []) })]);
  return project({
    nodes: [task('packed', { title: 'Packed', subgraph: inner }), task('plain', { title: 'Plain' })],
    canvases: [{ id: 'side', title: 'Side', graph: { nodes: [], edges: [] } }],
  });
}

export const PACKED: CanvasLocation = { path: ['packed'] };
export const DEEP: CanvasLocation = { path: ['packed', 'deep'] };
export const SIDE: CanvasLocation = { canvasId: 'side', path: [] };
export { MAIN_LOCATION };

export function rootWith(projectDocument: ProjectDocument = sampleProject(), source: FileStateLabel = '已打开', dirty = false): RootState {
  return createRootState({ project: projectDocument, dirty, source }, initialViewState(false, 'forward'));
}
