import { describe, expect, it } from 'vitest';
import type { Graph, GraphNode, ProjectDocument } from '../model/records';
import { project, template } from '../model/fixtures.testing';
import {
  copySelection,
  extractFragment,
  fragmentBounds,
  insertFragment,
  isPasteIntoCutNode,
  liveClipboardFragment,
  moveCutNodes,
  pasteFragment,
  pasteOffset,
  type ClipboardFragment,
} from './clipboard';
import { graphAt, MAIN_LOCATION, type CanvasLocation } from './locations';
import { exceedsNestingLimit } from './nestingLimit';
import { boundary, frame, frameOf, graph, nodeOf, packed, port, selectedIds, task, taskOf, wire } from './graphs.testing';

const io = { inputs: [port('i')], outputs: [port('o')] };
const ids = (items: readonly { id: string }[]) => items.map((item) => item.id);

/** Frame F at (100, 100) holds a and frame G, which holds b; c stands outside. a -> b -> c. */
function framed(selected: string[] = ['F']): Graph {
  const nodes: GraphNode[] = [
    frame('F', { x: 100, y: 100 }, { width: 600, height: 400 }),
    frame('G', { x: 300, y: 50 }, { parentId: 'F', width: 272, height: 158 }),
    task('a', { x: 24, y: 46 }, io, { parentId: 'F' }),
    task('b', { x: 24, y: 46 }, io, { parentId: 'G' }),
    task('c', { x: 900, y: 0 }, io),
  ];
  return graph(
    nodes.map((node) => (selected.includes(node.id) ? { ...node, selected: true } : node)),
    [wire('ab', 'a', 'o', 'b', 'i'), wire('bc', 'b', 'o', 'c', 'i')],
  );
}

const mainOf = (g: Graph, extra: Partial<ProjectDocument> = {}) => project({ nodes: g.nodes, edges: g.edges, ...extra });

describe('extractFragment and copySelection', () => {
  it('copies a selected frame with its members at every depth and only wires between copied nodes', () => {
    const g = framed();
    const clip = copySelection(mainOf(g), g, MAIN_LOCATION, false)!;
    expect(ids(clip.fragment.nodes)).toEqual(['F', 'G', 'a', 'b']);
    expect(ids(clip.fragment.edges)).toEqual(['ab']);
    expect(clip.fragment.nodes.some((node) => 'selected' in node)).toBe(false);
    expect(clip).toMatchObject({ source: MAIN_LOCATION, pasteCount: 0, templates: { templates: [], libraryGroups: [] } });
    expect(clip.cutIds).toBeUndefined();
  });

  it('makes a member taken without its frame top-level at its canvas position', () => {
    const fragment = extractFragment(framed(), ['b']);
    expect(fragment.nodes).toEqual([{ ...task('b', { x: 424, y: 196 }, io) }]);
  });

  it('shrinks a frame taken without some of its members', () => {
    const fragment = extractFragment(framed(), ['F', 'a']);
    expect(frameOf(fragment.nodes, 'F')).toMatchObject({ width: 272, height: 158 });
  });

  it('never copies a boundary node, and copies nothing from only boundary nodes', () => {
    const inside = graph([boundary('in', 'input', [port('p')], { selected: true }), task('t', undefined, {}, { selected: true })]);
    expect(ids(copySelection(project(), inside, MAIN_LOCATION, true)!.fragment.nodes)).toEqual(['t']);
    const onlyBoundary = graph([boundary('in', 'input', [port('p')], { selected: true })]);
    expect(copySelection(project(), onlyBoundary, MAIN_LOCATION, false)).toBeUndefined();
  });

  it('marks a cut with the copied ids and brings the templates the nodes use', () => {
    const g = graph([task('t', undefined, { templateId: 'tpl' }, { selected: true })]);
    const clip = copySelection(mainOf(g, { templates: [template('tpl'), template('unused')] }), g, MAIN_LOCATION, true)!;
    expect([...clip.cutIds!]).toEqual(['t']);
    expect(ids(clip.templates.templates)).toEqual(['tpl']);
  });
});

it('bounds a fragment with frames at their stored size', () => {
  const g = graph([frame('f', { x: -10, y: 0 }, { width: 500, height: 300 }, { collapsed: true }), task('t', { x: 20, y: 400 }, {}, { parentId: 'f' })]);
  expect(fragmentBounds(g)).toEqual({ x: -10, y: 0, width: 500, height: 488 });
  expect(fragmentBounds(graph([]))).toEqual({ x: 0, y: 0, width: 0, height: 0 });
});

describe('isPasteIntoCutNode', () => {
  const clip = (cut: boolean, source: CanvasLocation = { path: ['outer'] }): ClipboardFragment => ({
    fragment: graph([]),
    templates: { templates: [], libraryGroups: [] },
    source,
    pasteCount: 0,
    ...(cut ? { cutIds: new Set(['p']) } : {}),
  });

  it.each([
    ['inside a cut node', true, { path: ['outer', 'p'] }, true],
    ['deeper inside a cut node', true, { path: ['outer', 'p', 'q'] }, true],
    ['the source itself', true, { path: ['outer'] }, false],
    ['a node that is not cut', true, { path: ['outer', 'x'] }, false],
    ['another canvas', true, { canvasId: 'c', path: ['outer', 'p'] }, false],
    ['another branch', true, { path: ['other', 'p'] }, false],
    ['a copy', false, { path: ['outer', 'p'] }, false],
  ])('%s', (_, cut, location, expected) => {
    expect(isPasteIntoCutNode(clip(cut), location)).toBe(expected);
  });
});

describe('insertFragment', () => {
  const clip = copySelection(mainOf(framed()), framed(), MAIN_LOCATION, false)!;
  const target = graph([task('old', undefined, {}, { selected: true })], [{ ...wire('w', 'old', 'o', 'old2', 'i'), selected: true }]);

  it('inserts with new ids and the same port ids, selected, everything else deselected', () => {
    const once = insertFragment(target, clip.fragment, { x: 10, y: 20 });
    const twice = insertFragment(once, clip.fragment, { x: 10, y: 20 });
    const added = twice.nodes.filter((node) => node.id !== 'old');
    expect(added).toHaveLength(8);
    expect(new Set(ids(added)).size).toBe(8);
    expect(ids(added).some((id) => ['F', 'G', 'a', 'b'].includes(id))).toBe(false);
    expect(new Set(ids(twice.edges)).size).toBe(3);
    const fromOnce = new Set(ids(once.nodes));
    expect(selectedIds(twice.nodes)).toEqual(ids(twice.nodes).filter((id) => !fromOnce.has(id)));
    expect(selectedIds(twice.nodes)).toHaveLength(4);
    expect(twice.edges.every((w) => !w.selected)).toBe(true);
    const copyOfA = twice.nodes.find((node) => node.type === 'task' && node.data.title === 'a')!;
    expect(taskOf(twice.nodes, copyOfA.id).data.inputs).toEqual([port('i')]);
  });

  it('moves top-level nodes by the offset and keeps members in their frames', () => {
    const result = insertFragment(graph([]), clip.fragment, { x: 10, y: 20 });
    const [outer, inner] = result.nodes;
    expect(outer.position).toEqual({ x: 110, y: 120 });
    expect(inner).toMatchObject({ parentId: outer.id, position: { x: 300, y: 50 } });
    const wired = result.edges[0];
    expect([wired.source, wired.target].every((id) => result.nodes.some((node) => node.id === id))).toBe(true);
  });

  it('returns a new graph even for an empty fragment', () => {
    expect(insertFragment(target, graph([]), { x: 0, y: 0 })).not.toBe(target);
  });

  it('keeps the ids inside packed nodes', () => {
    const result = insertFragment(graph([]), graph([packed('p', [port('x')], [])]), { x: 0, y: 0 });
    expect(ids(taskOf(result.nodes, result.nodes[0].id).data.subgraph!.nodes)).toEqual(['inlet', 'outlet']);
  });
});

it('moves cut nodes whose parent is not cut and selects exactly them', () => {
  const result = moveCutNodes(framed(['c']), new Set(['F', 'G', 'a', 'b']), { x: 5, y: 5 });
  expect(nodeOf(result.nodes, 'F').position).toEqual({ x: 105, y: 105 });
  expect(nodeOf(result.nodes, 'G').position).toEqual({ x: 300, y: 50 });
  expect(selectedIds(result.nodes)).toEqual(['F', 'G', 'a', 'b']);
});

describe('pasteFragment', () => {
  const canvasLocation: CanvasLocation = { canvasId: 'c', path: [] };
  const withCanvas = (g: Graph) => mainOf(g, { canvases: [{ id: 'c', title: 'Other', graph: graph([task('resident')]) }] });

  it.each([
    ['a location that does not resolve', { canvasId: 'missing', path: [] }],
    ['a path through a node that is not packed', { path: ['c'] }],
  ])('returns the same project for %s', (_, location) => {
    const start = withCanvas(framed());
    const clip = copySelection(start, framed(), MAIN_LOCATION, false)!;
    expect(pasteFragment(start, location, clip, { x: 0, y: 0 })).toBe(start);
  });

  it('moves a cut within its own canvas, keeping ids', () => {
    const start = withCanvas(framed());
    const clip = copySelection(start, start, MAIN_LOCATION, true)!;
    const result = pasteFragment(start, MAIN_LOCATION, clip, { x: 50, y: 0 });
    expect(ids(result.nodes)).toEqual(['F', 'G', 'a', 'b', 'c']);
    expect(nodeOf(result.nodes, 'F').position).toEqual({ x: 150, y: 100 });
  });

  it('moves a cut to another canvas: gone from the source with its outer wires, selected at the target', () => {
    const start = withCanvas(framed());
    const clip = copySelection(start, start, MAIN_LOCATION, true)!;
    const result = pasteFragment(start, canvasLocation, clip, { x: 0, y: 0 });
    expect(ids(result.nodes)).toEqual(['c']);
    expect(result.edges).toEqual([]);
    const target = result.canvases[0].graph;
    expect(target.nodes).toHaveLength(5);
    expect(selectedIds(target.nodes)).toHaveLength(4);
    expect(target.edges).toHaveLength(1);
  });

  it('pastes the stored fragment as a copy when the cut nodes are gone', () => {
    const start = withCanvas(framed());
    const clip = copySelection(start, start, MAIN_LOCATION, true)!;
    const emptied = { ...start, nodes: [task('c')], edges: [] };
    expect(liveClipboardFragment(emptied, clip)).toBe(clip.fragment);
    const result = pasteFragment(emptied, MAIN_LOCATION, clip, { x: 0, y: 0 });
    expect(result.nodes).toHaveLength(5);
  });

  it('takes the live cut nodes as they are now', () => {
    const start = withCanvas(framed());
    const clip = copySelection(start, start, MAIN_LOCATION, true)!;
    const moved = { ...start, nodes: start.nodes.map((n) => (n.id === 'F' ? { ...n, position: { x: 0, y: 0 } } : n)) };
    expect(nodeOf(liveClipboardFragment(moved, clip).nodes, 'F').position).toEqual({ x: 0, y: 0 });
  });

  it('refuses to paste a cut packed node into its own inside', () => {
    const start = mainOf(graph([packed('p', [], [], [], [], { selected: true })]));
    const clip = copySelection(start, start, MAIN_LOCATION, true)!;
    expect(pasteFragment(start, { path: ['p'] }, clip, { x: 0, y: 0 })).toBe(start);
  });

  it('gives a template that differs from the project one of the same id a new id', () => {
    const source = mainOf(graph([task('t', undefined, { templateId: 'tpl', title: 'Mine' }, { selected: true })]), {
      templates: [template('tpl', { title: 'Mine' }), template('same', { title: 'Same' })],
    });
    const clip = copySelection(source, source, MAIN_LOCATION, false)!;
    const target = project({ templates: [template('tpl', { title: 'Theirs' })] });
    const result = pasteFragment(target, MAIN_LOCATION, clip, { x: 0, y: 0 });
    const pasted = taskOf(result.nodes, result.nodes[0].id);
    expect(pasted.data.templateId).toMatch(/^template-/);
    expect(ids(result.templates)).toEqual(['tpl', pasted.data.templateId]);
    expect(result.templates[1].title).toBe('Mine');
  });

  it('keeps the id of a template equal to the project one and does not add it twice', () => {
    const start = mainOf(graph([task('t', undefined, { templateId: 'tpl' }, { selected: true })]), { templates: [template('tpl')] });
    const clip = copySelection(start, start, MAIN_LOCATION, false)!;
    const result = pasteFragment(start, MAIN_LOCATION, clip, { x: 0, y: 0 });
    expect(ids(result.templates)).toEqual(['tpl']);
    expect(result.nodes.every((node) => node.type === 'task' && node.data.templateId === 'tpl')).toBe(true);
  });

  it('pastes into a nested location, nesting as deep as the limit counts', () => {
    let inside: Graph = graph([]);
    for (let i = 0; i < 64; i += 1) inside = graph([packed(`p${i}`, [], [], inside.nodes)]);
    const deep = packed('deep', [], [], []);
    const start = mainOf(graph([{ ...deep, selected: true }, packed('host', [], [])]));
    const clip = copySelection(start, start, MAIN_LOCATION, false)!;
    const nested = pasteFragment(start, { path: ['host'] }, clip, { x: 0, y: 0 });
    expect(graphAt(nested, { path: ['host'] })!.nodes).toHaveLength(3);

    const tooDeep: ClipboardFragment = { ...clip, fragment: inside };
    const nestsTooDeep = (location: CanvasLocation) => exceedsNestingLimit(pasteFragment(start, location, tooDeep, { x: 0, y: 0 }), start);
    expect(nestsTooDeep({ path: ['host'] })).toBe(true);
    expect(nestsTooDeep(MAIN_LOCATION)).toBe(false);
  });
});

describe('paste offsets', () => {
  const bounds = { x: 50, y: 60, width: 100, height: 40 };
  it.each([
    ['first paste on its own canvas', true, 0, { x: 28, y: 28 }],
    ['second paste on its own canvas', true, 1, { x: 56, y: 56 }],
    ['first paste elsewhere, centred', false, 0, { x: 150, y: 140 }],
    ['second paste elsewhere', false, 1, { x: 178, y: 168 }],
  ])('%s', (_name, same, count, expected) => {
    const base = same ? { x: bounds.x, y: bounds.y } : { x: 200, y: 200 };
    expect(pasteOffset(bounds, base, same, count)).toEqual(expected);
  });
});
