import { describe, expect, it } from 'vitest';
import { dictionaryEntries } from '../i18n/dictionary';
import { instantiateDefinition } from '../model/factories';
import { nestedPath, nestedProject, task } from '../model/fixtures.testing';
import { MAX_GRAPH_DEPTH, type ProjectDocument, type TaskNode } from '../model/records';
import { serializeProject } from '../model/write';
import { copySelection, pasteFragment } from './clipboard';
import { updateGraphAt, type CanvasLocation } from './locations';
import { exceedsNestingLimit, NESTING_LIMIT_MESSAGE } from './nestingLimit';
import { templateFromNode } from './nodeData';
import { packSelection } from './packing';
import { setSelection } from './selection';

const dictionary = new Map(dictionaryEntries);
const pair = () => [task('a', {}, { selected: true, position: { x: 0, y: 0 } }), task('b', {}, { selected: true, position: { x: 300, y: 0 } })];

/** Packed nodes `depth` levels deep, the innermost canvas holding two selected task nodes. */
const deep = (depth: number) => nestedProject(depth, pair());
const innermost = (depth: number): CanvasLocation => ({ path: nestedPath(depth) });
const topNode = (project: ProjectDocument) => project.nodes[0] as TaskNode;

/** Packs the two nodes of the innermost canvas. */
function packInnermost(depth: number): [ProjectDocument, ProjectDocument] {
  const start = deep(depth);
  return [updateGraphAt(start, innermost(depth), (graph) => packSelection(graph)), start];
}

/** Copies the top packed node and pastes it into its own inside. */
function pasteTopInside(depth: number): [ProjectDocument, ProjectDocument] {
  const start = setSelection(deep(depth), ['packed-1'], []);
  const clipboard = copySelection(start, start, { path: [] }, false)!;
  return [pasteFragment(start, { path: ['packed-1'] }, clipboard, { x: 40, y: 40 }), start];
}

/** Makes a preset of the top packed node and adds it inside that node. */
function addPresetInside(depth: number): [ProjectDocument, ProjectDocument] {
  const start = deep(depth);
  const preset = templateFromNode(topNode(start));
  const withPreset = { ...start, templates: [preset] };
  const node = instantiateDefinition(preset, { x: 0, y: 300 });
  return [updateGraphAt(withPreset, { path: ['packed-1'] }, (graph) => ({ ...graph, nodes: [...graph.nodes, node] })), withPreset];
}

/** A further canvas that receives the whole chain, as a paste there would bring it. */
function chainOnCanvas(depth: number): [ProjectDocument, ProjectDocument] {
  const start = { ...deep(1), canvases: [{ id: 'canvas-x', title: 'X', graph: { nodes: [], edges: [] } }] };
  const chain = topNode(deep(depth));
  return [{ ...start, canvases: [{ ...start.canvases[0], graph: { nodes: [chain], edges: [] } }] }, start];
}

/** A preset whose inside nests `depth` levels, joined to the project's templates. */
function presetOfDepth(depth: number): [ProjectDocument, ProjectDocument] {
  const start = deep(1);
  return [{ ...start, templates: [templateFromNode(topNode(deep(depth)), 'template-deep')] }, start];
}

describe('the nesting limit', () => {
  it.each([
    ['packing at the innermost canvas', packInnermost, MAX_GRAPH_DEPTH],
    ['pasting the top packed node into itself', pasteTopInside, MAX_GRAPH_DEPTH],
    ['adding a preset of the top packed node inside it', addPresetInside, MAX_GRAPH_DEPTH],
    ['bringing a chain to another canvas', chainOnCanvas, MAX_GRAPH_DEPTH + 1],
    ['a preset whose inside nests deeper than a node may', presetOfDepth, MAX_GRAPH_DEPTH + 1],
  ])('%s is refused past the limit and allowed one level short of it', (_name, change, refusedAt) => {
    const [refused, before] = change(refusedAt);
    expect(refused).not.toBe(before);
    expect(exceedsNestingLimit(refused, before)).toBe(true);
    expect(() => serializeProject(refused)).toThrow();

    const [allowed, shallower] = change(refusedAt - 1);
    expect(exceedsNestingLimit(allowed, shallower)).toBe(false);
    expect(() => serializeProject(allowed)).not.toThrow();
  });

  it('lets every edit that adds no nesting through at the deepest level', () => {
    const start = deep(MAX_GRAPH_DEPTH);
    const location = innermost(MAX_GRAPH_DEPTH);
    const edits: ProjectDocument[] = [
      updateGraphAt(start, location, (graph) => ({ ...graph, nodes: graph.nodes.map((node) => ({ ...node, position: { x: 5, y: 5 } })) })),
      updateGraphAt(start, location, (graph) => ({ ...graph, nodes: [...graph.nodes].reverse() })),
      updateGraphAt(start, location, (graph) => ({ ...graph, nodes: graph.nodes.filter((node) => node.id !== 'a') })),
      { ...start, name: 'Renamed' },
    ];
    expect(edits.filter((edit) => exceedsNestingLimit(edit, start))).toEqual([]);
  });

  it('names the limit in both languages', () => {
    expect(NESTING_LIMIT_MESSAGE).toContain(String(MAX_GRAPH_DEPTH));
    expect(dictionary.get(NESTING_LIMIT_MESSAGE)).toContain(String(MAX_GRAPH_DEPTH));
  });
});
