// The table of the sixty operations a plan may name, in their fixed order.
// Only plans run them, on a copy of the editor's state; the interface's keys,
// buttons and menus have their own editor commands (app/controller).
import type { AutomationOperation } from './args';
import { CANVAS_OPERATIONS } from './ops/canvases';
import { CLIPBOARD_OPERATIONS } from './ops/clipboard';
import { GROUP_OPERATIONS } from './ops/groups';
import { INSPECT_OPERATIONS } from './ops/inspect';
import { LIBRARY_OPERATIONS } from './ops/library';
import { NODE_OPERATIONS } from './ops/nodes';
import { PORT_OPERATIONS } from './ops/ports';
import { PROJECT_OPERATIONS } from './ops/project';
import { VIEW_OPERATIONS } from './ops/view';
import { WIRE_OPERATIONS } from './ops/wires';

export type { AutomationOperation } from './args';

/** A Map, so only the table's own names count (never "toString" and the like). */
export const AUTOMATION_OPERATIONS: ReadonlyMap<string, AutomationOperation> = new Map([
  ...PROJECT_OPERATIONS,
  ...CANVAS_OPERATIONS,
  ...INSPECT_OPERATIONS,
  ...NODE_OPERATIONS,
  ...GROUP_OPERATIONS,
  ...PORT_OPERATIONS,
  ...WIRE_OPERATIONS,
  ...CLIPBOARD_OPERATIONS,
  ...LIBRARY_OPERATIONS,
  ...VIEW_OPERATIONS,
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
