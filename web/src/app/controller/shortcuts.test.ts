// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  handleNudgeKey,
  handleShortcut,
  targetFacts,
  type EditorCommands,
  type KeyContext,
  type KeyFacts,
  type TargetFacts,
} from './shortcuts';

function commands(answers: Partial<Record<'copy' | 'cut' | 'paste' | 'escape', boolean>> = {}) {
  const calls: string[] = [];
  const record =
    (name: string, answer?: boolean) =>
    (...args: unknown[]) => {
      calls.push(args.length ? `${name}(${args.join(',')})` : name);
      return answer;
    };
  const list: EditorCommands = {
    openSearch: record('openSearch'),
    escape: record('escape', answers.escape ?? false) as () => boolean,
    focusSelection: record('focusSelection'),
    undo: record('undo'),
    redo: record('redo'),
    copy: record('copy', answers.copy ?? true) as () => boolean,
    cut: record('cut', answers.cut ?? true) as () => boolean,
    paste: record('paste', answers.paste ?? true) as () => boolean,
    group: record('group'),
    pack: record('pack'),
    remove: record('remove'),
    save: record('save'),
    saveAs: record('saveAs'),
    open: record('open'),
    nudge: record('nudge'),
    align: record('align'),
  };
  return { list, calls };
}

const canvasTarget: TargetFacts = { editable: false, textEntry: false, inMenu: false, nudgeExcluded: false, canvasExcluded: false };
const context: KeyContext = {
  dialogOpen: false,
  gesture: false,
  fileOperation: false,
  hasActiveCanvas: true,
  hasSelection: true,
  hasNodeSelection: true,
  canAlign: true,
  canRemove: true,
};

function key(spec: string, extra: Partial<KeyFacts> = {}): KeyFacts {
  const parts = spec.split('+');
  const name = parts.pop()!;
  return {
    key: name,
    ctrlKey: parts.includes('Ctrl'),
    metaKey: parts.includes('Meta'),
    altKey: parts.includes('Alt'),
    shiftKey: parts.includes('Shift'),
    repeat: false,
    isComposing: false,
    defaultPrevented: false,
    target: canvasTarget,
    ...extra,
  };
}

const textField: TargetFacts = { ...canvasTarget, editable: true, textEntry: true };
const checkbox: TargetFacts = { ...canvasTarget, editable: true };
const searchBar: TargetFacts = { ...canvasTarget, editable: true, textEntry: true, nudgeExcluded: true, canvasExcluded: true };

describe('bubble-phase shortcuts', () => {
  it.each<[string, KeyFacts, Partial<KeyContext>, string[], boolean]>([
    ['Ctrl+F opens search', key('Ctrl+f'), {}, ['openSearch'], true],
    ['Meta+F opens search', key('Meta+f'), {}, ['openSearch'], true],
    ['Ctrl+Shift+F is not search', key('Ctrl+Shift+F'), {}, [], false],
    ['Ctrl+Alt+F is not search', key('Ctrl+Alt+f'), {}, [], false],
    ['F focuses the selection', key('f'), {}, ['focusSelection'], true],
    ['a repeated F is taken but does nothing', key('f', { repeat: true }), {}, [], true],
    ['F without a selection passes', key('f'), { hasSelection: false }, [], false],
    ['F while dragging passes', key('f'), { gesture: true }, [], false],
    ['Ctrl+Z undoes on the canvas', key('Ctrl+z'), {}, ['undo'], true],
    ['Ctrl+Y redoes', key('Ctrl+y'), {}, ['redo'], true],
    ['Ctrl+Shift+Z is not a redo', key('Ctrl+Shift+Z'), {}, [], false],
    ['Ctrl+Z in a text field stays the field\'s', key('Ctrl+z', { target: textField }), {}, [], false],
    ['Ctrl+Z in a checkbox undoes the project', key('Ctrl+z', { target: checkbox }), {}, ['undo'], true],
    ['Ctrl+Z while dragging reaches undo, which checks its own busy rule', key('Ctrl+z'), { gesture: true }, ['undo'], true],
    ['Ctrl+C copies', key('Ctrl+c'), {}, ['copy'], true],
    ['Ctrl+C with nothing copied keeps the default', key('Ctrl+c'), {}, ['copy'], false],
    ['Ctrl+V in a text field stays the field\'s', key('Ctrl+v', { target: textField }), {}, [], false],
    ['a repeated Ctrl+V is swallowed', key('Ctrl+v', { repeat: true }), {}, [], true],
    ['Ctrl+X cuts', key('Ctrl+x'), {}, ['cut'], true],
    ['Ctrl+G groups', key('Ctrl+g'), {}, ['group'], true],
    ['Ctrl+P packs', key('Ctrl+p'), {}, ['pack'], true],
    ['Ctrl+P during a file operation is taken but ignored', key('Ctrl+p'), { fileOperation: true }, [], true],
    ['Ctrl+G without a canvas passes', key('Ctrl+g'), { hasActiveCanvas: false }, [], false],
    ['Ctrl+S saves', key('Ctrl+s'), {}, ['save'], true],
    ['Ctrl+Shift+S saves as', key('Ctrl+Shift+S'), {}, ['saveAs'], true],
    ['Ctrl+S while a save runs only blocks the browser', key('Ctrl+s'), { fileOperation: true }, [], true],
    ['Ctrl+S in a text field still saves', key('Ctrl+s', { target: textField }), {}, ['save'], true],
    ['Ctrl+O opens', key('Ctrl+o'), {}, ['open'], true],
    ['Delete removes the selection', key('Delete'), {}, ['remove'], true],
    ['Delete with nothing removable passes', key('Delete'), { canRemove: false }, [], false],
    ['Delete in the search bar passes', key('Delete', { target: searchBar }), {}, [], false],
    ['keys are left alone while a dialog is open', key('Ctrl+s'), { dialogOpen: true }, [], false],
    ['keys are left alone inside a menu', key('Ctrl+s', { target: { ...canvasTarget, inMenu: true } }), {}, [], false],
    ['keys are left alone during a composition', key('Ctrl+s', { isComposing: true }), {}, [], false],
    ['keys handled elsewhere are left alone', key('Ctrl+s', { defaultPrevented: true }), {}, [], false],
  ])('%s', (name, facts, overrides, expected, prevented) => {
    const { list, calls } = commands(name.includes('nothing copied') ? { copy: false } : {});
    expect(handleShortcut(facts, { ...context, ...overrides }, list)).toBe(prevented);
    expect(calls).toEqual(expected);
  });

  it('prevents Escape only when it closed the search bar', () => {
    const closing = commands({ escape: true });
    expect(handleShortcut(key('Escape'), context, closing.list)).toBe(true);
    const other = commands({ escape: false });
    expect(handleShortcut(key('Escape'), context, other.list)).toBe(false);
    expect(other.calls).toEqual(['escape']);
  });
});

describe('nudge and align keys', () => {
  it.each<[string, KeyFacts, Partial<KeyContext>, string[]]>([
    ['an arrow nudges by one unit', key('ArrowLeft'), {}, ['nudge(-1,0)']],
    ['Shift nudges by four', key('Shift+ArrowDown'), {}, ['nudge(0,4)']],
    ['L aligns left', key('l'), {}, ['align(left)']],
    ['upper-case B aligns to the bottom', key('B'), {}, ['align(bottom)']],
    ['Shift+L does not align', key('Shift+L'), {}, []],
    ['align needs two task nodes', key('t'), { canAlign: false }, []],
    ['nothing without a selected node', key('ArrowUp'), { hasNodeSelection: false }, []],
    ['Alt+arrow belongs to port rows', key('Alt+ArrowUp'), {}, []],
    ['Ctrl+arrow passes', key('Ctrl+ArrowUp'), {}, []],
    ['arrows in the library search move the cursor', key('ArrowLeft', { target: searchBar }), {}, []],
    ['arrows in a menu move in the menu', key('ArrowDown', { target: { ...canvasTarget, nudgeExcluded: true } }), {}, []],
    ['nothing during a gesture', key('ArrowUp'), { gesture: true }, []],
    ['nothing while a dialog is open', key('ArrowUp'), { dialogOpen: true }, []],
  ])('%s', (_name, facts, overrides, expected) => {
    const { list, calls } = commands();
    expect(handleNudgeKey(facts, { ...context, ...overrides }, list)).toBe(expected.length > 0);
    expect(calls).toEqual(expected);
  });
});

describe('key targets', () => {
  beforeEach(() => {
    document.body.innerHTML = `
      <input id="text"><input id="number" type="number"><input id="check" type="checkbox"><input id="range" type="range">
      <select id="select"></select><textarea id="area"></textarea><div id="editable" contenteditable="true"><span id="inner"></span></div>
      <form class="canvas-search"><input id="search" type="search"></form>
      <div role="menu"><button id="item"></button></div><button id="menu-button" aria-haspopup="menu"></button>
      <aside class="library"><button id="template"></button></aside><div class="table-track" id="track"></div>
      <section class="stage"><div id="canvas"></div></section>`;
  });

  it.each<[string, Partial<TargetFacts>]>([
    ['text', { editable: true, textEntry: true }],
    ['number', { editable: true, textEntry: true }],
    ['check', { editable: true, textEntry: false }],
    ['range', { editable: true, textEntry: false }],
    ['select', { editable: true, textEntry: false }],
    ['area', { editable: true, textEntry: true }],
    ['inner', { editable: true, textEntry: true }],
    ['search', { canvasExcluded: true, nudgeExcluded: true }],
    ['item', { inMenu: true, nudgeExcluded: true, canvasExcluded: false }],
    ['menu-button', { inMenu: false, nudgeExcluded: true }],
    ['template', { canvasExcluded: true, nudgeExcluded: true, editable: false }],
    ['track', { nudgeExcluded: true, canvasExcluded: false }],
    ['canvas', { editable: false, textEntry: false, inMenu: false, nudgeExcluded: false, canvasExcluded: false }],
  ])('#%s', (id, expected) => {
    expect(targetFacts(document.getElementById(id))).toMatchObject(expected);
  });

  it('treats a target that is no element as the canvas', () => {
    expect(targetFacts(window)).toEqual(canvasTarget);
  });
});
