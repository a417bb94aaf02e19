import { describe, expect, it } from 'vitest';
import { translate } from '../i18n';
import { project } from '../model/fixtures.testing';
import type { Graph, ProjectDocument } from '../model/records';
import {
  deleteLocation,
  graphAt,
  isLocationWithin,
  locationKey,
  locationTitle,
  MAIN_LOCATION,
  packedNodeAt,
  renameLocation,
  updateGraphAt,
  type CanvasLocation,
} from './locations';
import type { GraphOperation } from './nested';
import { packed, port, task, taskOf, wire } from './graphs.testing';

// Main canvas: packed node P (titled "Packer", its inside titled "Inside") fed by src.
// Canvas c: packed node Q with an untitled inside, holding packed node R.
function fixture(): ProjectDocument {
  const p = packed('P', [port('a')], [], [task('inner')]);
  p.data.title = 'Packer';
  p.data.subgraph!.title = 'Inside';
  const q = packed('Q', [], [], [packed('R', [], [])]);
  const canvasGraph: Graph = { nodes: [q], edges: [] };
  return project({
    title: 'Main',
    viewport: { x: 1, y: 2, zoom: 1 },
    nodes: [p, task('src', undefined, { outputs: [port('o')] })],
    edges: [wire('w', 'src', 'o', 'P', 'a')],
    canvases: [{ id: 'c', title: 'Second', graph: canvasGraph }],
  });
}

const at = (path: string[], canvasId?: string): CanvasLocation => (canvasId === undefined ? { path } : { canvasId, path });
const addInletPort: GraphOperation = (g) => ({
  ...g,
  nodes: g.nodes.map((node) =>
    node.id === 'inlet' && node.type === 'task' ? { ...node, data: { ...node.data, outputs: [...node.data.outputs, port('new')] } } : node,
  ),
});

describe('location keys', () => {
  it.each([
    [MAIN_LOCATION, ''],
    [at([], 'c'), 'c'],
    [at(['a']), '/a'],
    [at(['a', 'b'], 'c'), 'c/a/b'],
  ])('%j has the key %j', (location, key) => {
    expect(locationKey(location)).toBe(key);
  });

  it.each([
    [at(['a', 'b'], 'c'), at(['a'], 'c'), true],
    [at(['a'], 'c'), at(['a'], 'c'), true],
    [at(['a'], 'c'), at(['a', 'b'], 'c'), false],
    [at(['b'], 'c'), at(['a'], 'c'), false],
    [MAIN_LOCATION, at([], 'c'), false],
    [at(['a'], 'c'), MAIN_LOCATION, false],
    [at(['a']), MAIN_LOCATION, true],
  ])('isLocationWithin(%j, %j) is %s', (a, b, within) => {
    expect(isLocationWithin(a, b)).toBe(within);
  });
});

describe('finding graphs and titles', () => {
  const doc = fixture();
  it.each<[CanvasLocation, Graph | undefined]>([
    [MAIN_LOCATION, doc],
    [at([], 'c'), doc.canvases[0].graph],
    [at([], 'gone'), undefined],
    [at(['P']), doc.nodes[0].type === 'task' ? doc.nodes[0].data.subgraph : undefined],
    [at(['src']), undefined],
    [at(['Q', 'R'], 'c'), taskOf(taskOf(doc.canvases[0].graph.nodes, 'Q').data.subgraph!.nodes, 'R').data.subgraph],
  ])('graphAt %j', (location, expected) => {
    expect(graphAt(doc, location)).toBe(expected);
  });

  it('packedNodeAt gives the owner of a nested location and nothing for a canvas', () => {
    expect(packedNodeAt(doc, at(['Q', 'R'], 'c'))?.id).toBe('R');
    expect(packedNodeAt(doc, MAIN_LOCATION)).toBeUndefined();
  });

  it.each<[string, ProjectDocument, CanvasLocation, string | undefined]>([
    ['the main canvas', doc, MAIN_LOCATION, 'Main'],
    ['an untitled main canvas', { ...doc, title: undefined }, MAIN_LOCATION, translate('主画布')],
    ['a canvas', doc, at([], 'c'), 'Second'],
    ['a missing canvas', doc, at([], 'gone'), undefined],
    ['a nested graph with a title', doc, at(['P']), 'Inside'],
    ['a nested graph without one', doc, at(['Q'], 'c'), 'Q'],
    ['a missing nested graph', doc, at(['src']), undefined],
  ])('locationTitle of %s', (_name, source, location, title) => {
    expect(locationTitle(source, location)).toBe(title);
  });

  it('an untitled packed node gives the translated untitled title', () => {
    const untitled = project({ nodes: [{ ...packed('X', [], []), data: { ...packed('X', [], []).data, title: '' } }] });
    expect(locationTitle(untitled, at(['X']))).toBe(translate('未命名节点'));
  });
});

describe('renameLocation', () => {
  it.each([
    ['a blank title', MAIN_LOCATION, '   '],
    ['the current title', MAIN_LOCATION, ' Main '],
    ['a missing canvas', at([], 'gone'), 'New'],
    ['a missing nested graph', at(['src']), 'New'],
  ])('returns the same project for %s', (_name, location, title) => {
    const doc = fixture();
    expect(renameLocation(doc, location, title)).toBe(doc);
  });

  it('sets the main canvas, a canvas or a nested graph title', () => {
    const doc = fixture();
    expect(renameLocation(doc, MAIN_LOCATION, ' Top ').title).toBe('Top');
    expect(renameLocation(doc, at([], 'c'), 'Other').canvases[0].title).toBe('Other');

    const nested = renameLocation(doc, at(['P']), 'Renamed');
    expect(locationTitle(nested, at(['P']))).toBe('Renamed');
    expect(taskOf(nested.nodes, 'P').data.title).toBe('Packer');
  });
});

describe('deleteLocation', () => {
  it('empties the main canvas and keeps everything else', () => {
    const doc = fixture();
    const result = deleteLocation(doc, MAIN_LOCATION);
    expect(result).toEqual({ ...project({ canvases: doc.canvases }), nodes: [], edges: [] });
    expect('title' in result || 'viewport' in result).toBe(false);
  });

  it('removes a canvas, and returns the same project for a missing one', () => {
    const doc = fixture();
    expect(deleteLocation(doc, at([], 'c')).canvases).toEqual([]);
    expect(deleteLocation(doc, at([], 'gone'))).toBe(doc);
  });

  it('deletes the packed node of a nested location with its wires', () => {
    const doc = fixture();
    const result = deleteLocation(doc, at(['P']));
    expect(result.nodes.map((node) => node.id)).toEqual(['src']);
    expect(result.edges).toEqual([]);

    const inner = deleteLocation(doc, at(['Q', 'R'], 'c'));
    expect(graphAt(inner, at(['Q'], 'c'))!.nodes.map((node) => node.id)).toEqual(['inlet', 'outlet']);
    expect(deleteLocation(doc, at(['src']))).toBe(doc);
  });
});

describe('updateGraphAt', () => {
  it.each([
    ['a missing canvas', at([], 'gone'), addInletPort],
    ['a path through a node that is not packed', at(['src']), addInletPort],
    ['an operation that changes nothing', at(['Q', 'R'], 'c'), (g: Graph) => g],
  ])('returns the same project for %s', (_name, location, operation) => {
    const doc = fixture();
    expect(updateGraphAt(doc, location, operation)).toBe(doc);
  });

  it('grows the packed node on the outer canvas when its Input node gains an output', () => {
    const doc = fixture();
    const main = updateGraphAt(doc, at(['P']), addInletPort);
    expect(taskOf(main.nodes, 'P').data.inputs.map((p) => p.id)).toEqual(['a', 'new']);
    expect(main.canvases).toBe(doc.canvases);

    const other = updateGraphAt(doc, at(['Q'], 'c'), addInletPort);
    expect(taskOf(other.canvases[0].graph.nodes, 'Q').data.inputs.map((p) => p.id)).toEqual(['new']);
    expect(other.nodes).toBe(doc.nodes);
  });

  it('hands the whole project to an operation on the main canvas', () => {
    const doc = fixture();
    let received: Graph | undefined;
    const result = updateGraphAt(doc, MAIN_LOCATION, (g) => {
      received = g;
      return { nodes: [], edges: [] };
    });
    expect(received).toBe(doc);
    expect(result).toMatchObject({ name: 'Project', title: 'Main', nodes: [], edges: [] });
  });
});
