// The table of the sixty operations a plan may name, in their fixed order.
// Only plans run them, on a copy of the editor's state; the interface's keys,
// buttons and menus have their own editor commands (app/controller).
import type { AutomationCommand } from './args';
import { CANVAS_COMMANDS } from './ops/canvases';
import { CLIPBOARD_COMMANDS } from './ops/clipboard';
import { GROUP_COMMANDS } from './ops/groups';
import { INSPECT_COMMANDS } from './ops/inspect';
import { LIBRARY_COMMANDS } from './ops/library';
import { NODE_COMMANDS } from './ops/nodes';
import { PORT_COMMANDS } from './ops/ports';
import { PROJECT_COMMANDS } from './ops/project';
import { VIEW_COMMANDS } from './ops/view';
import { WIRE_COMMANDS } from './ops/wires';

export type { AutomationCommand } from './args';

/** A Map, so only the table's own names count (never "toString" and the like). */
export const AUTOMATION_COMMANDS: ReadonlyMap<string, AutomationCommand> = new Map([
  ...PROJECT_COMMANDS,
  ...CANVAS_COMMANDS,
  ...INSPECT_COMMANDS,
  ...NODE_COMMANDS,
  ...GROUP_COMMANDS,
  ...PORT_COMMANDS,
  ...WIRE_COMMANDS,
  ...CLIPBOARD_COMMANDS,
  ...LIBRARY_COMMANDS,
  ...VIEW_COMMANDS,
]);

/** The operations a plan may run while no project is open. */
export const PROJECTLESS_OPS: ReadonlySet<string> = new Set([
  'project.status',
  'project.new',
  'project.load',
  'canvas.list',
  'library.list',
  'library.view',
]);
