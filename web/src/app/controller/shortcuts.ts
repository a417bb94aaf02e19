// The editor's keyboard: one table of rules over one set of editor commands.
// Where the toolbar, a menu or a panel offers the same action, the command
// calls the same function, so a key and its button never differ. Automation
// plans do not pass through here: they run the operations of
// automation/operations.ts on a copy of the editor's state.
import type { AlignEdge } from '../../editing/aligning';

/** The commands the keys call; where a button or menu item does the same, it calls the same function. */
export interface EditorCommands {
  openSearch(): void;
  /** Closes or cancels the first thing that is open; true when that was the search bar. */
  escape(): boolean;
  focusSelection(): void;
  undo(): void;
  redo(): void;
  /** The clipboard commands answer whether they acted. */
  copy(): boolean;
  cut(): boolean;
  paste(): boolean;
  group(): void;
  pack(): void;
  remove(): void;
  save(): void;
  saveAs(): void;
  open(): void;
  nudge(dx: number, dy: number): void;
  align(edge: AlignEdge): void;
}

export const nudgeKeys: Readonly<Record<string, readonly [number, number]>> = Object.freeze({
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
});

export const alignKeys: Readonly<Record<string, AlignEdge>> = Object.freeze({ l: 'left', r: 'right', t: 'top', b: 'bottom' });

/** Shift multiplies a nudge. */
export const NUDGE_SHIFT_FACTOR = 4;

/** Where a key was pressed, as far as the rules care. */
export interface TargetFacts {
  editable: boolean;
  textEntry: boolean;
  /** Inside a menu. */
  inMenu: boolean;
  /** Inside a menu, a menu button, the search bar, a table track, the library panel or the properties resizer. */
  nudgeExcluded: boolean;
  /** Inside the search bar, the library panel or the properties resizer. */
  canvasExcluded: boolean;
}

export interface KeyFacts {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat: boolean;
  isComposing: boolean;
  defaultPrevented: boolean;
  target: TargetFacts;
}

/** The editor's state as the keys see it. */
export interface KeyContext {
  /** A replace confirmation, file dialog, preset prompt, help, settings, cloud dialog or management page. */
  dialogOpen: boolean;
  /** A drag or resize gesture runs. */
  gesture: boolean;
  fileOperation: boolean;
  hasActiveCanvas: boolean;
  /** A node or a wire. */
  hasSelection: boolean;
  hasNodeSelection: boolean;
  canAlign: boolean;
  canRemove: boolean;
}

const TEXT_INPUT_TYPES = new Set(['', 'text', 'search', 'number', 'url', 'email', 'password']);

function asElement(target: EventTarget | null): Element | null {
  return typeof Element !== 'undefined' && target instanceof Element ? target : null;
}

function isContentEditable(element: Element): boolean {
  return (element as HTMLElement).isContentEditable === true || element.closest('[contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]') !== null;
}

export function isEditableTarget(target: EventTarget | null): boolean {
  const element = asElement(target);
  return element !== null && (element.matches('input, textarea, select') || isContentEditable(element));
}

/** Fields that keep their own undo: text areas and inputs that take typed text. */
export function isTextEntryTarget(target: EventTarget | null): boolean {
  const element = asElement(target);
  if (!element) return false;
  if (isContentEditable(element) || element.matches('textarea')) return true;
  if (!element.matches('input')) return false;
  return TEXT_INPUT_TYPES.has((element.getAttribute('type') ?? '').toLowerCase());
}

export function targetFacts(target: EventTarget | null): TargetFacts {
  const element = asElement(target);
  const inside = (selector: string) => element?.closest(selector) != null;
  return {
    editable: isEditableTarget(target),
    textEntry: isTextEntryTarget(target),
    inMenu: inside('[role="menu"]'),
    nudgeExcluded: inside('[role="menu"], [aria-haspopup="menu"], .canvas-search, .table-track, .library, .inspector-resize'),
    canvasExcluded: inside('.canvas-search, .library, .inspector-resize'),
  };
}

export function keyFacts(event: KeyboardEvent): KeyFacts {
  return {
    key: event.key,
    ctrlKey: event.ctrlKey,
    metaKey: event.metaKey,
    altKey: event.altKey,
    shiftKey: event.shiftKey,
    repeat: event.repeat,
    isComposing: event.isComposing,
    defaultPrevented: event.defaultPrevented,
    target: targetFacts(event.target),
  };
}

/**
 * The arrow and align keys, taken in the capture phase before the canvas sees
 * them. Answers whether the key was taken.
 */
export function handleNudgeKey(facts: KeyFacts, context: KeyContext, commands: EditorCommands): boolean {
  if (!context.hasNodeSelection || facts.defaultPrevented || facts.isComposing) return false;
  if (facts.altKey || facts.ctrlKey || facts.metaKey) return false;
  if (facts.target.editable || facts.target.nudgeExcluded || context.gesture || context.dialogOpen) return false;
  const offset = nudgeKeys[facts.key];
  if (offset) {
    const factor = facts.shiftKey ? NUDGE_SHIFT_FACTOR : 1;
    commands.nudge(offset[0] * factor, offset[1] * factor);
    return true;
  }
  const edge = alignKeys[facts.key.toLowerCase()];
  if (edge && context.canAlign && !facts.shiftKey) {
    commands.align(edge);
    return true;
  }
  return false;
}

export interface ShortcutRule {
  id: string;
  /** The keys as the help and the menus show them. */
  keys: string;
  applies(facts: KeyFacts, context: KeyContext): boolean;
  /** Runs the command; answers whether the browser's default is prevented. */
  run(commands: EditorCommands, facts: KeyFacts, context: KeyContext): boolean;
}

function isMod(facts: KeyFacts): boolean {
  return (facts.ctrlKey || facts.metaKey) && !facts.altKey;
}

function modKey(facts: KeyFacts, ...keys: string[]): boolean {
  return isMod(facts) && keys.includes(facts.key.toLowerCase());
}

export function canvasKeysAllowed(facts: KeyFacts, context: KeyContext): boolean {
  return !facts.target.editable && !facts.target.canvasExcluded && !context.gesture;
}

/** The shortcuts in the order they are tried; the first that applies takes the key. */
export const SHORTCUTS: readonly ShortcutRule[] = Object.freeze([
  {
    id: 'search',
    keys: 'Ctrl+F',
    applies: (facts) => modKey(facts, 'f') && !facts.shiftKey,
    run: (commands) => (commands.openSearch(), true),
  },
  {
    id: 'escape',
    keys: 'Esc',
    applies: (facts) => facts.key === 'Escape',
    run: (commands) => commands.escape(),
  },
  {
    id: 'focus-selection',
    keys: 'F',
    applies: (facts, context) =>
      facts.key.toLowerCase() === 'f' &&
      !facts.ctrlKey &&
      !facts.metaKey &&
      !facts.altKey &&
      !facts.shiftKey &&
      context.hasSelection &&
      canvasKeysAllowed(facts, context),
    run: (commands, facts) => {
      if (!facts.repeat) commands.focusSelection();
      return true;
    },
  },
  {
    id: 'history',
    keys: 'Ctrl+Z / Ctrl+Y',
    applies: (facts) => modKey(facts, 'z', 'y') && !facts.shiftKey && !facts.target.canvasExcluded && !facts.target.textEntry,
    run: (commands, facts) => {
      if (facts.key.toLowerCase() === 'z') commands.undo();
      else commands.redo();
      return true;
    },
  },
  {
    id: 'clipboard',
    keys: 'Ctrl+C / Ctrl+X / Ctrl+V',
    applies: (facts, context) => modKey(facts, 'c', 'x', 'v') && canvasKeysAllowed(facts, context),
    run: (commands, facts) => {
      if (facts.repeat) return true;
      const key = facts.key.toLowerCase();
      return key === 'v' ? commands.paste() : commands[key === 'x' ? 'cut' : 'copy']();
    },
  },
  {
    id: 'group-pack',
    keys: 'Ctrl+G / Ctrl+P',
    applies: (facts, context) => modKey(facts, 'g', 'p') && !facts.shiftKey && context.hasActiveCanvas && canvasKeysAllowed(facts, context),
    run: (commands, facts, context) => {
      if (!context.fileOperation && !facts.repeat) {
        if (facts.key.toLowerCase() === 'g') commands.group();
        else commands.pack();
      }
      return true;
    },
  },
  {
    id: 'save',
    keys: 'Ctrl+S / Ctrl+Shift+S',
    applies: (facts) => modKey(facts, 's'),
    run: (commands, facts, context) => {
      if (!context.fileOperation) {
        if (facts.shiftKey) commands.saveAs();
        else commands.save();
      }
      return true;
    },
  },
  {
    id: 'open',
    keys: 'Ctrl+O',
    applies: (facts) => modKey(facts, 'o'),
    run: (commands, _facts, context) => {
      if (!context.fileOperation) commands.open();
      return true;
    },
  },
  {
    id: 'delete',
    keys: 'Delete',
    applies: (facts, context) => facts.key === 'Delete' && context.canRemove && canvasKeysAllowed(facts, context),
    run: (commands) => (commands.remove(), true),
  },
] satisfies ShortcutRule[]);

/** The bubble-phase shortcuts. Answers whether the browser's default must be prevented. */
export function handleShortcut(facts: KeyFacts, context: KeyContext, commands: EditorCommands): boolean {
  if (facts.defaultPrevented || facts.isComposing || context.dialogOpen || facts.target.inMenu) return false;
  const rule = SHORTCUTS.find((candidate) => candidate.applies(facts, context));
  return rule ? rule.run(commands, facts, context) : false;
}
