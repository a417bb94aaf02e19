// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { frame, inside, port, task, wire } from '../../model/fixtures.testing';
import { createTable } from '../../model/table';
import type { GraphNode, Wire, WireArrow } from '../../model/records';
import { cleanup, click, key, query, render } from '../../ui/render.testing';
import { InspectorPanel, type InspectorPanelProps } from './InspectorPanel';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

function props(overrides: Partial<InspectorPanelProps> = {}): InspectorPanelProps {
  return {
    nodes: [],
    selected: [],
    selectedEdges: [],
    open: true,
    onClose: vi.fn(),
    onWireArrow: vi.fn(),
    onTaskUpdate: vi.fn(),
    onPortChange: vi.fn(),
    onPortAdd: vi.fn(),
    onSaveTemplate: vi.fn(),
    onOpenSubgraph: vi.fn(),
    onFrameUpdate: vi.fn(),
    onFrameMember: vi.fn(),
    onCreateFrame: vi.fn(),
    customColors: [],
    onAddColor: vi.fn(),
    onRemoveColor: vi.fn(),
    onRemoveSelected: vi.fn(),
    canCopy: false,
    canPaste: false,
    onCopySelection: vi.fn(),
    onPaste: vi.fn(),
    ...overrides,
  };
}

function showNode(node: GraphNode, overrides: Partial<InspectorPanelProps> = {}) {
  const p = props({ nodes: [node], selected: [node], ...overrides });
  return { p, view: render(<InspectorPanel {...p} />) };
}

function type(input: HTMLInputElement, text: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function blur(input: HTMLElement) {
  act(() => input.focus());
  act(() => input.blur());
}

const buttonsByText = () => [...document.querySelectorAll('button')].map((button) => button.textContent).filter(Boolean);
const sections = () => [...document.querySelectorAll('.port-section')].map((section) => section.getAttribute('aria-label'));

describe('InspectorPanel', () => {
  it('shows the empty state and the clipboard group only while copying or pasting is possible', () => {
    const view = render(<InspectorPanel {...props()} />);
    expect(query('.inspector').className).toBe('sidebar inspector drawer-open');
    expect(query('.empty-inspector').textContent).toBe('Nothing selectedSelect a node, group, or connection on the canvas.');
    expect(document.querySelector('.inspector-clipboard')).toBeNull();
    const p = props({ open: false, canPaste: true });
    view.rerender(<InspectorPanel {...p} />);
    expect(query('.inspector').className).toBe('sidebar inspector');
    expect(document.querySelector('.inspector-resize')).not.toBeNull();
    const [copy, cut, paste] = [...document.querySelectorAll<HTMLButtonElement>('.inspector-clipboard button')];
    expect([copy.disabled, cut.disabled, paste.disabled]).toEqual([true, true, false]);
    expect(paste.title).toBe('Paste nodes (Ctrl+V)');
    click(paste);
    expect(p.onPaste).toHaveBeenCalled();
    click(query('.inspector-close'));
    expect(p.onClose).toHaveBeenCalled();
  });

  it('edits a task node and offers its actions', () => {
    const node = task('n', { title: 'Load', inputs: [port('i1', 'a')], outputs: [] });
    const { p } = showNode(node);
    expect(query('.inspected-node b').textContent).toBe('Load');
    type(query<HTMLInputElement>('.details-section input[type="text"]'), 'Loader');
    expect(p.onTaskUpdate).toHaveBeenCalledWith('n', { title: 'Loader' });
    expect(sections()).toEqual(['Input ports', 'Output ports']);
    expect(query('.port-section:last-of-type .section-empty').textContent).toBe('No Output ports');
    click(query('[aria-label="Add Output ports"]'));
    expect(p.onPortAdd).toHaveBeenCalledWith('n', 'outputs');
    const select = query<HTMLSelectElement>('[aria-label="Input ports type 1"]');
    act(() => {
      select.value = 'bytes';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(p.onPortChange).toHaveBeenCalledWith('n', 'inputs', 'i1', { type: 'bytes' });
    click(query('[aria-label="Delete port: a"]'));
    expect(p.onPortChange).toHaveBeenCalledWith('n', 'inputs', 'i1', null);
    click([...document.querySelectorAll('button')].find((button) => button.textContent === 'Save as preset')!);
    expect(p.onSaveTemplate).toHaveBeenCalledWith(node);
  });

  it('shows only the defined side of a boundary node and no actions', () => {
    showNode(task('in', { title: 'Input', boundary: 'input', outputs: [port('x', '')] }));
    expect(sections()).toEqual(['Output ports']);
    expect(query<HTMLInputElement>('.port-name-input').getAttribute('aria-label')).toBe('Output ports name 1');
    expect(query('[aria-label^="Delete port"]').getAttribute('aria-label')).toBe('Delete port: Output ports 1');
    expect(buttonsByText()).not.toContain('Delete node');
    expect(buttonsByText()).not.toContain('Save as preset');
  });

  it('shows a packed node read only with a way inside', () => {
    const { p } = showNode(task('p', { title: 'Pack', subgraph: inside([port('a', '')], []), inputs: [port('a', '')] }));
    expect(query('.inspected-kind').textContent).toBe('Packed node');
    expect(document.querySelector('.port-add')).toBeNull();
    expect(query('.port-readonly').textContent).toBe('Unnamed portint');
    click([...document.querySelectorAll('button')].find((button) => button.textContent === 'Open nested canvas')!);
    expect(p.onOpenSubgraph).toHaveBeenCalledWith('p');
  });

  it('holds back a duplicate port name until the field is left, and Escape drops it', () => {
    const node = task('n', { inputs: [port('a', 'alpha'), port('b', 'beta')] });
    const { p } = showNode(node);
    const second = query<HTMLInputElement>('[aria-label="Input ports name 2"]');
    type(second, 'alpha');
    expect(second.className).toBe('port-name-input invalid');
    expect(p.onPortChange).not.toHaveBeenCalled();
    type(second, 'alpha2');
    expect(second.className).toBe('port-name-input');
    expect(p.onPortChange).toHaveBeenLastCalledWith('n', 'inputs', 'b', { name: 'alpha2' });

    type(second, 'alpha');
    const escape = key(second, 'Escape');
    expect(escape.defaultPrevented).toBe(true);
    expect(second.value).toBe('beta');
    type(second, 'alpha');
    blur(second);
    // Leaving commits the duplicate, which the editor refuses with its notification.
    expect(p.onPortChange).toHaveBeenLastCalledWith('n', 'inputs', 'b', { name: 'alpha' });
    expect(second.value).toBe('beta');
  });

  it('moving the selection to another node keeps the panel but none of the first node\'s unfinished text', () => {
    const first = task('n', { title: 'First', color: '#112233', inputs: [port('a', 'alpha'), port('b', 'beta')], kind: 'table', table: createTable({ rows: 3 }) });
    const second = task('m', { title: 'Second', color: '#112233', inputs: [port('a', 'gamma'), port('b', 'delta')], kind: 'table', table: createTable({ rows: 3 }) });
    const { p, view } = showNode(first, { customColors: ['#ABCDEF'] });
    const name = query<HTMLInputElement>('.details-section input[type="text"]');
    const held = query<HTMLInputElement>('[aria-label="Input ports name 2"]');
    const picker = query<HTMLInputElement>('input[type="color"]');
    type(held, 'alpha');
    type(query<HTMLInputElement>('.count-field input'), '');
    act(() => {
      query('[aria-label="Custom color #ABCDEF"]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    });
    act(() => {
      picker.value = '#445566';
      picker.dispatchEvent(new Event('input', { bubbles: true }));
    });
    view.rerender(<InspectorPanel {...p} nodes={[first, second]} selected={[second]} />);
    // The same fields show the second node, holding nothing of the first.
    expect(query<HTMLInputElement>('.details-section input[type="text"]')).toBe(name);
    expect(name.value).toBe('Second');
    expect(query<HTMLInputElement>('[aria-label="Input ports name 2"]')).toBe(held);
    expect([held.value, held.className]).toEqual(['delta', 'port-name-input']);
    expect(query<HTMLInputElement>('.count-field input').value).toBe('3');
    expect(query<HTMLInputElement>('input[type="color"]')).toBe(picker);
    expect(picker.value).toBe('#112233');
    expect(document.querySelector('.palette-menu')).toBeNull();
    // Leaving the field renames nothing: the held name was the first node's.
    blur(held);
    expect(p.onPortChange).not.toHaveBeenCalled();
  });

  it('commits only valid table counts and puts the current one back on leaving', () => {
    const node = task('t', { kind: 'table', table: createTable({ rows: 3 }) });
    const { p, view } = showNode(node);
    const rows = query<HTMLInputElement>('.count-field input');
    for (const text of ['', '0', '2.5', '10001']) type(rows, text);
    expect(p.onTaskUpdate).not.toHaveBeenCalled();
    blur(rows);
    expect(rows.value).toBe('3');
    type(rows, '7');
    const patch = vi.mocked(p.onTaskUpdate).mock.calls[0][1] as (data: typeof node.data) => unknown;
    expect(patch(node.data)).toEqual({ table: { ...node.data.table, rows: 7 } });
    expect(patch(task('x').data)).toEqual({});
    // A change from outside (undo) shows up in the field.
    const undone = task('t', { kind: 'table', table: createTable({ rows: 5 }) });
    view.rerender(<InspectorPanel {...p} nodes={[undone]} selected={[undone]} />);
    expect(rows.value).toBe('5');
  });

  it('lists ten group members until asked for more and moves an unchecked one out', () => {
    const members = Array.from({ length: 12 }, (_, index) => task(`m${index}`, { title: `M${index}` }, { parentId: 'g' }));
    const group = frame('g');
    const p = props({ nodes: [group, ...members], selected: [group] });
    render(<InspectorPanel {...p} />);
    const rows = () => document.querySelectorAll('.member-row');
    expect(rows()).toHaveLength(10);
    expect(query('.members-section .count-pill').textContent).toBe('12');
    click(query('.more-members'));
    expect(rows()).toHaveLength(12);
    expect(query('.more-members').textContent).toBe('Collapse');
    click(query('[aria-label="Group member: M11"]'));
    expect(p.onFrameMember).toHaveBeenCalledWith('g', 'm11', false);
  });

  it('shows no common arrow for differing wires and sets all of them at once', () => {
    const nodes = [task('a', { outputs: [port('o')] }), task('b', { inputs: [port('i'), port('j')] })];
    const edges: Wire[] = [
      { ...wire('w1', 'a', 'o', 'b', 'i'), arrow: 'none' },
      { ...wire('w2', 'a', 'o', 'b', 'j'), arrow: 'both' },
    ];
    const p = props({ nodes, selectedEdges: edges });
    render(<InspectorPanel {...p} />);
    expect(query('.multi-inspector .inspector-heading').textContent).toBe('Selected 2 items');
    expect(document.querySelectorAll('.wire-arrow-options [aria-pressed="true"]')).toHaveLength(0);
    click(query('.wire-arrow-options button:nth-child(3)'));
    expect(p.onWireArrow).toHaveBeenCalledWith(['w1', 'w2'], 'forward' satisfies WireArrow);
    const group = [...document.querySelectorAll<HTMLButtonElement>('button')].find((button) => button.textContent === 'Group selected nodes');
    expect(group?.disabled).toBe(true);
  });

  it('describes a single wire by its ends and type match', () => {
    const nodes = [task('a', { title: 'A', outputs: [port('o', 'out', 'int')] }), task('b', { title: 'B', inputs: [port('i', '', 'float')] })];
    const edge = wire('w', 'a', 'o', 'b', 'i');
    render(<InspectorPanel {...props({ nodes, selectedEdges: [edge] })} />);
    expect([...document.querySelectorAll('.edge-endpoint')].map((end) => end.textContent)).toEqual(['Aoutint', 'BUnnamed portfloat']);
    expect(query('.edge-kind-marker').className).toBe('edge-kind-marker dashed');
    expect(query('.edge-kind').textContent).toBe('Different types · dashed');
  });
});

describe('ColorPalette', () => {
  it('adds only new colours and deletes a custom one from its menu', () => {
    const node = task('n', { color: '#123456' });
    const { p } = showNode(node, { customColors: ['#ABCDEF'] });
    const add = query<HTMLButtonElement>('.palette-add');
    expect(add.disabled).toBe(false);
    click(add);
    expect(p.onAddColor).toHaveBeenCalledWith('#123456');

    const custom = query<HTMLButtonElement>('[aria-label="Custom color #ABCDEF"]');
    expect(custom.title).toBe('#ABCDEF · Right-click to delete');
    click(custom);
    expect(p.onTaskUpdate).toHaveBeenCalledWith('n', { color: '#ABCDEF' });
    act(() => {
      custom.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    });
    const remove = query<HTMLButtonElement>('.palette-menu button');
    expect(document.activeElement).toBe(remove);
    key(remove, 'Escape');
    expect(document.querySelector('.palette-menu')).toBeNull();
    expect(document.activeElement).toBe(custom);

    act(() => {
      custom.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    });
    click(query('.palette-menu button'));
    expect(p.onRemoveColor).toHaveBeenCalledWith('#ABCDEF');
    expect(document.activeElement).toBe(query('input[type="color"]'));
  });

  it('disables adding a preset colour and marks the current swatch, ignoring case', () => {
    showNode(task('n', { color: '#6EDEC4' }));
    expect(query<HTMLButtonElement>('.palette-add').disabled).toBe(true);
    expect(query('[aria-label="Mint"]').getAttribute('aria-pressed')).toBe('true');
  });

  it('takes the colour input only when a choice is made', () => {
    const { p } = showNode(task('n'));
    const input = query<HTMLInputElement>('input[type="color"]');
    act(() => {
      input.value = '#102030';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(p.onTaskUpdate).not.toHaveBeenCalled();
    act(() => {
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(p.onTaskUpdate).toHaveBeenCalledWith('n', { color: '#102030' });
  });
});
