import { describe, expect, it } from 'vitest';
import { frame, inside, task, wire } from '../../model/fixtures.testing';
import { createTable } from '../../model/table';
import type { TaskData, WireArrow } from '../../model/records';
import {
  canAddColor,
  commonArrow,
  editablePortSides,
  frameMembers,
  inspectorContent,
  nodeKindLabel,
  paletteMenuPosition,
} from './inspectorModel';
import { clampInspectorWidth } from './inspectorWidth';

describe('inspectorContent', () => {
  const a = task('a');
  const g = frame('g');
  const w = wire('w', 'a', 'o', 'b', 'i');
  it.each([
    [[], [], 'empty'],
    [[a], [], 'task'],
    [[g], [], 'frame'],
    [[], [w], 'wire'],
    [[a], [w], 'multi'],
    [[a, g], [], 'multi'],
  ] as const)('%#: %j', (selected, edges, kind) => {
    expect(inspectorContent([...selected], [...edges]).kind).toBe(kind);
  });
});

describe('nodeKindLabel', () => {
  // Checked in order: a packed comment is still a packed node first.
  it.each<[string, Partial<TaskData>, string]>([
    ['input boundary', { boundary: 'input', subgraph: inside([], []) }, '定义外部输入'],
    ['output boundary', { boundary: 'output' }, '定义外部输出'],
    ['packed', { subgraph: inside([], []), kind: 'comment' }, '打包节点'],
    ['comment', { kind: 'comment' }, '注释节点'],
    ['image', { kind: 'image', table: createTable() }, '图片节点'],
    ['table', { kind: 'table', table: createTable() }, '表格节点'],
    ['dot', { kind: 'dot' }, '连线转接点'],
    ['plain', {}, '节点'],
  ])('%s', (_name, data, label) => {
    expect(nodeKindLabel(task('n', data).data)).toBe(label);
  });
});

describe('editablePortSides', () => {
  it.each<[Partial<TaskData>, string[]]>([
    [{ kind: 'io' }, ['inputs', 'outputs']],
    [{ kind: 'table' }, ['inputs', 'outputs']],
    [{ kind: 'io', boundary: 'input' }, ['outputs']],
    [{ kind: 'io', boundary: 'output' }, ['inputs']],
    [{ kind: 'comment' }, []],
    [{ kind: 'dot' }, []],
  ])('%j', (data, sides) => {
    expect(editablePortSides(task('n', data).data)).toEqual(sides);
  });
});

describe('commonArrow', () => {
  const withArrow = (id: string, arrow: WireArrow) => ({ ...wire(id, 'a', 'o', 'b', 'i'), arrow });
  it('is the shared arrow, or nothing when the wires differ', () => {
    expect(commonArrow([withArrow('1', 'both'), withArrow('2', 'both')])).toBe('both');
    expect(commonArrow([withArrow('1', 'both'), withArrow('2', 'none')])).toBeUndefined();
  });
});

describe('frameMembers', () => {
  it('lists direct members only, in graph order', () => {
    const nodes = [task('x', {}, { parentId: 'g' }), frame('g'), frame('inner', { parentId: 'g' }), task('y', {}, { parentId: 'inner' })];
    expect(frameMembers(nodes, 'g').map((node) => node.id)).toEqual(['x', 'inner']);
  });
});

describe('canAddColor', () => {
  it.each([
    ['#6EDEC4', [], false],
    ['#123456', ['#123456'], false],
    ['#ABCDEF', ['#abcdef'], false],
    ['#123456', ['#654321'], true],
  ])('%s with %j', (color, custom, expected) => {
    expect(canAddColor(color, custom)).toBe(expected);
  });
});

describe('paletteMenuPosition', () => {
  const palette = { left: 100, top: 50, bottom: 150, width: 200 };
  it('puts the menu under the swatch, inside the palette', () => {
    expect(paletteMenuPosition({ left: 130, top: 60, bottom: 90, width: 31 }, palette)).toEqual({ left: 30, top: 44 });
    // Near the right edge it moves left so its 116 px stay inside.
    expect(paletteMenuPosition({ left: 280, top: 60, bottom: 90, width: 31 }, palette).left).toBe(84);
    // A palette narrower than the menu pins it to the left edge.
    expect(paletteMenuPosition({ left: 130, top: 60, bottom: 90, width: 31 }, { ...palette, width: 80 }).left).toBe(0);
  });
});

describe('clampInspectorWidth', () => {
  it.each([
    [600, 1000, 500],
    [300.6, 1000, 301],
    [100, 1000, 240],
    // Half of a narrow workspace is below the minimum: the minimum wins.
    [400, 470, 240],
    [241, 481, 240],
  ])('%d on a %d px workspace is %d', (width, workspace, expected) => {
    expect(clampInspectorWidth(width, workspace)).toBe(expected);
  });
});
