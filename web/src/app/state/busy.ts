// Work that must wait while something else is under way. Each guard lists the
// conditions that block it; shortcuts check the rest per key.

export interface BusyConditions {
  fileOperation: boolean;
  replacePrompt: boolean;
  /** The question before the window closes on unsaved cloud work. */
  leavePrompt: boolean;
  fileDialog: boolean;
  presetPrompt: boolean;
  help: boolean;
  settings: boolean;
  cloudDialog: boolean;
  management: boolean;
  drag: boolean;
  resize: boolean;
}

export type BusyCondition = keyof BusyConditions;
export type BusyGuard = 'undo' | 'automation' | 'nudge' | 'shortcut' | 'search';

const DIALOGS: readonly BusyCondition[] = ['replacePrompt', 'leavePrompt', 'fileDialog', 'presetPrompt', 'help', 'settings', 'cloudDialog', 'management'];

export const BUSY_GUARDS: Readonly<Record<BusyGuard, readonly BusyCondition[]>> = Object.freeze({
  undo: ['fileOperation', ...DIALOGS, 'drag', 'resize'],
  automation: ['fileOperation', ...DIALOGS.filter((condition) => condition !== 'help'), 'drag', 'resize'],
  nudge: [...DIALOGS, 'drag', 'resize'],
  shortcut: DIALOGS,
  search: ['fileOperation', ...DIALOGS],
});

export function isBlocked(guard: BusyGuard, conditions: BusyConditions): boolean {
  return BUSY_GUARDS[guard].some((condition) => conditions[condition]);
}

export const IDLE: Readonly<BusyConditions> = Object.freeze({
  fileOperation: false,
  replacePrompt: false,
  leavePrompt: false,
  fileDialog: false,
  presetPrompt: false,
  help: false,
  settings: false,
  cloudDialog: false,
  management: false,
  drag: false,
  resize: false,
});
