import { describe, expect, it, vi } from 'vitest';
import type { GraphNode, Port } from '../../model/records';
import { createTable } from '../../model/table';
import { translate } from '../../i18n';
import { effectiveNodeStates, type EffectiveNodeState } from '../../editing/positions';
import { dot, frame, task } from '../../editing/graphs.testing';
import { patchMap } from '../../editing/patchedMap';
import { createNodeStatesKeeper } from './wireReuse';
import { projectNodes, type DrawnFrameNode, type DrawnNode, type DrawnTaskNode, type NodeActions, type NodeProjectionCache } from './projection';

function actions(): NodeActions {
  return { collapse: vi.fn(), reorderPort: vi.fn(), renamePort: vi.fn(), updateTask: vi.fn(), updateFrame: vi.fn() };
}

function project(
  nodes: GraphNode[],
  options: { cut?: string[]; unsaved?: string[]; proxies?: Map<string, { proxyInputs: Port[]; proxyOutputs: Port[] }>; actions?: NodeActions } = {},
  cache: NodeProjectionCache = new Map(),
): Map<string, DrawnNode> {
  const drawn = projectNodes(
    {
      nodes,
      states: effectiveNodeStates(nodes),
      proxies: options.proxies ?? new Map(),
      unsavedTemplates: new Set(options.unsaved ?? []),
      cutNodes: options.cut ? new Set(options.cut) : undefined,
      actions: options.actions ?? actions(),
    },
    cache,
  );
  return new Map(drawn.map((node) => [node.id, node]));
}

const NO_PROXIES = new Map<string, { proxyInputs: Port[]; proxyOutputs: Port[] }>();
const taskOf = (drawn: Map<string, DrawnNode>, id: string) => drawn.get(id) as DrawnTaskNode;
const frameOf = (drawn: Map<string, DrawnNode>, id: string) => drawn.get(id) as DrawnFrameNode;

describe('projectNodes: task nodes', () => {
  it.each([
    ['an io node: width only, its height follows the content', task('n'), { width: 224, height: undefined, dragHandle: '.task-card' }],
    ['a comment', task('n', undefined, { kind: 'comment', commentSize: { width: 300, height: 180 } }), { width: 300, height: 180, dragHandle: '.task-card' }],
    ['a collapsed table', task('n', undefined, { kind: 'table', table: createTable(), tableSize: { width: 344, height: 212 }, collapsed: true }), { width: 344, height: 46, dragHandle: '.task-card' }],
    ['a dot', dot('n'), { width: 24, height: 24, dragHandle: '.dot-card' }],
  ])('sizes %s', (_name, node, expected) => {
    const drawn = taskOf(project([node]), 'n');
    expect({ width: drawn.width, height: drawn.height, dragHandle: drawn.dragHandle }).toEqual(expected);
    expect(drawn.zIndex).toBe(2);
  });

  it('names the node, marks unsaved presets and halves the effective opacity of cut nodes', () => {
    const nodes: GraphNode[] = [
      frame('f', undefined, {}, { opacity: 0.5, collapsed: false }),
      task('a', undefined, { title: 'Reader', templateId: 'tpl', opacity: 0.8 }, { parentId: 'f' }),
      task('b', undefined, { title: '', templateId: 'saved' }),
    ];
    const drawn = project(nodes, { cut: ['a'], unsaved: ['tpl'] });
    expect(taskOf(drawn, 'a')).toMatchObject({ ariaLabel: translate('节点：') + 'Reader', style: { opacity: 0.2 }, data: { unsavedTemplate: true } });
    expect(taskOf(drawn, 'b')).toMatchObject({ ariaLabel: translate('节点：') + translate('未命名节点'), style: { opacity: 1 }, data: { unsavedTemplate: false } });
  });

  it('hides the members of a collapsed frame, nested ones too', () => {
    const nodes: GraphNode[] = [
      frame('outer', undefined, {}, { collapsed: true }),
      frame('inner', undefined, { parentId: 'outer' }),
      task('deep', undefined, {}, { parentId: 'inner' }),
      task('free'),
    ];
    const drawn = project(nodes);
    expect([...drawn.values()].map((node) => [node.id, node.hidden])).toEqual([
      ['outer', false],
      ['inner', true],
      ['deep', true],
      ['free', false],
    ]);
  });

  it('binds the card callbacks to the node', () => {
    const handlers = actions();
    const data = taskOf(project([task('n')], { actions: handlers }), 'n').data;
    data.toggleCollapsed();
    data.rename('New');
    data.updateNote('text');
    data.reorderPort('inputs', 'p', 2);
    data.renamePort('outputs', 'q', 'out');
    expect(handlers.collapse).toHaveBeenCalledWith('n');
    expect(handlers.updateTask).toHaveBeenNthCalledWith(1, 'n', { title: 'New' });
    expect(handlers.updateTask).toHaveBeenNthCalledWith(2, 'n', { note: 'text' });
    expect(handlers.reorderPort).toHaveBeenCalledWith('n', 'inputs', 'p', 2);
    expect(handlers.renamePort).toHaveBeenCalledWith('n', 'outputs', 'q', 'out');
  });

  it('turns a table change into a function of the current data, empty without a table', () => {
    const handlers = actions();
    taskOf(project([task('n')], { actions: handlers }), 'n').data.updateTable((table) => ({ ...table, showTitle: false }));
    const update = vi.mocked(handlers.updateTask).mock.calls[0][1] as (data: unknown) => unknown;
    const table = createTable();
    expect(update(task('x', undefined, { kind: 'table', table }).data)).toEqual({ table: { ...table, showTitle: false } });
    expect(update(task('x').data)).toEqual({});
  });
});

describe('projectNodes: frames', () => {
  it('draws a collapsed frame at 272 x 46 below the wires, with its proxy handles and no preview', () => {
    const proxyInputs = [{ id: 'inputs-w1', name: 'rows', type: 'list' as const }];
    const node = frame('f', undefined, { width: 500, height: 300, preview: { x: 0, y: 0, width: 600, height: 400 } }, { collapsed: true, title: 'Load' });
    const drawn = frameOf(project([node], { proxies: new Map([['f', { proxyInputs, proxyOutputs: [] }]]) }), 'f');
    expect(drawn).toMatchObject({ width: 272, height: 46, zIndex: -1, dragHandle: '.frame-heading', ariaLabel: translate('分组：') + 'Load' });
    expect(drawn.data.proxyInputs).toEqual(proxyInputs);
    expect(drawn.data.preview).toBeUndefined();
  });

  it('passes the preview of an expanded frame and sizes it by its members', () => {
    const preview = { x: -10, y: 0, width: 600, height: 400 };
    const nodes: GraphNode[] = [
      frame('f', undefined, { width: 500, height: 300, preview }),
      task('a', { x: 24, y: 46 }, {}, { parentId: 'f' }),
      frame('g', { x: 300, y: 100 }, { parentId: 'f', width: 272, height: 146 }),
      frame('empty', { x: 900, y: 0 }),
    ];
    const drawn = project(nodes);
    expect(frameOf(drawn, 'f').data).toMatchObject({ preview, memberCount: 2, hasGroups: true, minWidth: 300 + 272 + 24, minHeight: 100 + 146 + 24 });
    expect(frameOf(drawn, 'empty').data).toMatchObject({ memberCount: 0, hasGroups: false, minWidth: 200, minHeight: 76 });
    expect(frameOf(drawn, 'f')).toMatchObject({ width: 500, height: 300 });
  });

  it('renames through the frame update', () => {
    const handlers = actions();
    frameOf(project([frame('f')], { actions: handlers }), 'f').data.rename('Stage');
    expect(handlers.updateFrame).toHaveBeenCalledWith('f', { title: 'Stage' });
  });
});

describe('projectNodes: reuse', () => {
  it('returns the previous record of every node whose inputs did not change', () => {
    const cache: NodeProjectionCache = new Map();
    const parent = frame('f', { x: 0, y: 0 }, { width: 400, height: 300 });
    const member = task('m', { x: 24, y: 46 }, {}, { parentId: 'f' });
    const loose = task('l', { x: 600, y: 0 });
    const first = project([parent, member, loose], {}, cache);

    const moved = { ...loose, position: { x: 650, y: 0 } };
    const measured = { ...member, measured: { width: 224, height: 88 } };
    const second = project([parent, measured, moved], {}, cache);
    expect(second.get('f')).toBe(first.get('f'));
    // The library keeps its own measurement of a record it has seen.
    expect(second.get('m')).toBe(first.get('m'));
    // A moved node gets a new record but keeps its data, so its card is not redrawn.
    expect(second.get('l')).not.toBe(first.get('l'));
    expect(second.get('l')?.position).toEqual({ x: 650, y: 0 });
    expect(second.get('l')?.data).toBe(first.get('l')?.data);
    const renamed = { ...moved, data: { ...moved.data, title: 'Renamed' } };
    expect(project([parent, measured, renamed], {}, cache).get('l')?.data).toMatchObject({ title: 'Renamed' });

    // A fainter frame changes its member's drawn opacity although the member itself is the same object.
    const faded = { ...parent, data: { ...parent.data, opacity: 0.5 } };
    const third = project([faded, member, renamed], { cut: ['l'] }, cache);
    expect(taskOf(third, 'm').style).toEqual({ opacity: 0.5 });
    expect(taskOf(third, 'l').style).toEqual({ opacity: 0.5 });

    project([renamed], {}, cache);
    expect([...cache.keys()]).toEqual(['l']);
  });

  it('redraws a frame whose members moved so that its resize limit follows them', () => {
    const cache: NodeProjectionCache = new Map();
    const parent = frame('f', { x: 0, y: 0 }, { width: 400, height: 300 });
    const member = task('m', { x: 24, y: 46 }, {}, { parentId: 'f' });
    const before = frameOf(project([parent, member], {}, cache), 'f');
    const after = frameOf(project([parent, { ...member, position: { x: 200, y: 46 } }], {}, cache), 'f');
    expect(after).not.toBe(before);
    expect(after.data.minWidth).toBe(200 + 224 + 24);
  });

  it('draws what a fresh projection draws, edit after edit', () => {
    const cache: NodeProjectionCache = new Map();
    const parent = frame('f', { x: 0, y: 0 }, { width: 400, height: 300 });
    const member = task('m', { x: 24, y: 46 }, { templateId: 't' }, { parentId: 'f' });
    const loose = task('l', { x: 600, y: 0 }, { templateId: 't' });
    const edits: [GraphNode[], { cut?: string[]; unsaved?: string[] }][] = [
      [[parent, member, loose], {}],
      [[parent, member, loose], { unsaved: ['t'] }],
      [[parent, member, loose], { unsaved: ['t'], cut: ['l'] }],
      [[{ ...parent, data: { ...parent.data, collapsed: true } }, member, loose], { cut: ['l'] }],
      [[{ ...parent, data: { ...parent.data, opacity: 0.4 } }, member, { ...loose, selected: true }], {}],
      [[parent, member, loose], {}],
    ];
    // Callbacks are bound per record; what is drawn is the rest.
    const drawnOf = (drawn: Map<string, DrawnNode>) => JSON.parse(JSON.stringify([...drawn.values()]));
    for (const [nodes, options] of edits) expect(drawnOf(project(nodes, options, cache))).toEqual(drawnOf(project(nodes, options)));
  });
});

describe('projectNodes: a few changed nodes', () => {
  const base = (): GraphNode[] => [
    frame('f', { x: 0, y: 0 }, { width: 400, height: 300 }),
    task('m', { x: 24, y: 46 }, {}, { parentId: 'f' }),
    ...Array.from({ length: 8 }, (_, index) => task(`t${index}`, { x: 600 + index * 300, y: 0 }, { templateId: index === 2 ? 'p' : undefined })),
  ];
  const replace = (nodes: readonly GraphNode[], id: string, change: (node: GraphNode) => GraphNode) => nodes.map((node) => (node.id === id ? change(node) : node));
  const moved = (id: string) => (nodes: readonly GraphNode[]) => replace(nodes, id, (node) => ({ ...node, position: { x: node.position.x + 10, y: 5 } }));
  const withData = (id: string, data: object) => (nodes: readonly GraphNode[]) => replace(nodes, id, (node) => ({ ...node, data: { ...node.data, ...data } }) as GraphNode);
  type Step = [name: string, edit: (nodes: readonly GraphNode[]) => readonly GraphNode[], patched: boolean, inputs?: { cut?: ReadonlySet<string>; unsaved?: ReadonlySet<string> }];
  const cut = new Set(['t1']);
  const steps: Step[] = [
    ['one node moved', moved('t3'), true],
    ['two nodes selected', (nodes) => replace(replace(nodes, 't1', (node) => ({ ...node, selected: true })), 't4', (node) => ({ ...node, selected: true })), true],
    ['a node renamed', withData('t5', { title: 'Renamed' }), true],
    ['a node made fainter, its state with it', withData('t6', { opacity: 0.3 }), true],
    ['nothing changed', (nodes) => nodes, true],
    ['a member moved: its frame is drawn from it', moved('m'), false],
    ['a frame collapsed', withData('f', { collapsed: true }), false],
    ['after a full projection, a node moved again', moved('t3'), true],
    ['other cut marks', (nodes) => nodes, false, { cut }],
    ['a node moved under the same cut marks', moved('t1'), true, { cut }],
    ['other unsaved presets', (nodes) => nodes, false, { cut, unsaved: new Set(['p']) }],
    ['a node added', (nodes) => [...nodes, task('new', { x: 0, y: 900 })], false, { cut, unsaved: new Set(['p']) }],
    ['every node moved', (nodes) => nodes.map((node) => ({ ...node, position: { x: node.position.x, y: node.position.y + 1 } })), false],
  ];
  const drawnOf = (drawn: readonly DrawnNode[]) => JSON.parse(JSON.stringify(drawn));

  it('draws what a fresh projection draws, keeping every other record, edit after edit', () => {
    const cache: NodeProjectionCache = new Map();
    const keepStates = createNodeStatesKeeper();
    const bound = actions();
    const lookups = vi.spyOn(cache, 'get');
    let nodes: readonly GraphNode[] = base();
    let inputs: { cut?: ReadonlySet<string>; unsaved?: ReadonlySet<string> } = {};
    const noneUnsaved = new Set<string>();
    const input = () => ({ nodes, states: keepStates(nodes), proxies: NO_PROXIES, unsavedTemplates: inputs.unsaved ?? noneUnsaved, cutNodes: inputs.cut, actions: bound });
    let last = projectNodes(input(), cache);
    for (const [name, edit, patched, next] of steps) {
      const before = nodes;
      nodes = edit(nodes);
      inputs = next ?? {};
      lookups.mockClear();
      const drawn = projectNodes(input(), cache);
      const fresh = projectNodes({ ...input(), states: effectiveNodeStates(nodes) }, new Map());
      expect(drawnOf(drawn), name).toEqual(drawnOf(fresh));
      // Patched, only the replaced records are looked up.
      const replaced = nodes.filter((node, index) => node !== before[index]).length;
      if (patched) expect(lookups.mock.calls.length, name).toBe(replaced);
      else expect(lookups.mock.calls.length, name).toBeGreaterThanOrEqual(nodes.length);
      if (patched) nodes.forEach((node, index) => node === before[index] && expect(drawn[index], name).toBe(last[index]));
      last = drawn;
    }
  });

  it.each<[string, (states: ReadonlyMap<string, EffectiveNodeState>, state: EffectiveNodeState) => ReadonlyMap<string, EffectiveNodeState>]>([
    ['patched over the last states', (states, state) => patchMap(states, [['t2', state]])],
    ['in new states', (states, state) => new Map([...states, ['t2', state]])],
  ])('looks again at a node whose state changed without its record, %s', (_name, change) => {
    const cache: NodeProjectionCache = new Map();
    const nodes = base();
    const states = effectiveNodeStates(nodes);
    const common = { proxies: NO_PROXIES, unsavedTemplates: new Set<string>(), actions: actions() };
    projectNodes({ nodes, states, ...common }, cache);
    // Only t3's record is replaced.
    const drawn = projectNodes({ nodes: moved('t3')(nodes), states: change(states, { ...states.get('t2')!, opacity: 0.2 }), ...common }, cache);
    expect((drawn.find((node) => node.id === 't2') as DrawnTaskNode).style).toEqual({ opacity: 0.2 });
  });
});
