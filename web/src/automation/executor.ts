// Runs a plan all or nothing on a copy of the editor state: every action
// succeeds and the new state comes back, or the caller's own state comes back
// with a failure reply. All edits of one plan are one undo step.
import { z } from 'zod';
import { parseProject } from '../model/read';
import type { Size } from '../model/records';
import { telemetryRecorder } from '../telemetry/recorder';
import { schemaIssues } from './args';
import { AUTOMATION_COMMANDS, PROJECTLESS_OPS } from './operations';
import type { EditorState } from './editorState';
import {
  AUTOMATION_VERSION,
  AutomationError,
  AutomationSchemaError,
  INVALID_ARGUMENTS_MESSAGE,
  NO_PROJECT_MESSAGE,
  type AutomationErrorCode,
  type AutomationIssue,
} from './errors';
import { createSession, DEFAULT_VIEW_SIZE, hasOpenProject } from './session';

export const PLAN_SCHEMA = z.strictObject({
  version: z.literal(AUTOMATION_VERSION).optional(),
  actions: z.array(z.object({ op: z.string().min(1) }).loose()).min(1),
});

export type AutomationPlan = z.output<typeof PLAN_SCHEMA>;

export interface AutomationResult {
  op: string;
  value: unknown;
}

export interface AutomationSuccess {
  ok: true;
  version: typeof AUTOMATION_VERSION;
  changed: boolean;
  results: AutomationResult[];
}

export interface AutomationFailure {
  ok: false;
  version: typeof AUTOMATION_VERSION;
  code: AutomationErrorCode;
  message: string;
  index?: number;
  op?: string;
  issues?: AutomationIssue[];
}

export type AutomationReply = AutomationSuccess | AutomationFailure;

export interface AutomationRun {
  state: EditorState;
  replaced: boolean;
  reply: AutomationReply;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  try {
    return String(error);
  } catch {
    return Object.prototype.toString.call(error);
  }
}

function failureOf(error: unknown, started: boolean): AutomationFailure {
  if (error instanceof AutomationSchemaError) {
    const code = started ? 'INVALID_PARAMETERS' : 'INVALID_BATCH';
    return { ok: false, version: AUTOMATION_VERSION, code, message: INVALID_ARGUMENTS_MESSAGE, issues: error.issues };
  }
  const code = error instanceof AutomationError ? error.code : 'INVALID_PROJECT';
  return { ok: false, version: AUTOMATION_VERSION, code, message: errorText(error) };
}

/** `counted` false: the same request run again (for another view size) is not counted twice. */
export function runAutomationPlan(editorState: EditorState, plan: unknown, size: Size = DEFAULT_VIEW_SIZE, counted = true): AutomationRun {
  const run = createSession(editorState, size);
  if (counted) telemetryRecorder.feature('automation');
  let position: { index: number; op: string } | undefined;
  let outcome: AutomationRun;
  try {
    const parsed = PLAN_SCHEMA.safeParse(plan);
    if (!parsed.success) throw new AutomationSchemaError(schemaIssues(parsed.error));
    const results: AutomationResult[] = [];
    parsed.data.actions.forEach((action, index) => {
      const { op, ...args } = action;
      position = { index, op };
      const operation = AUTOMATION_COMMANDS.get(op);
      if (!operation) throw new AutomationError('UNKNOWN_OPERATION', `未知操作 ${op}`);
      if (!hasOpenProject(run.state) && !PROJECTLESS_OPS.has(op)) throw new AutomationError('NO_PROJECT', NO_PROJECT_MESSAGE);
      if (counted && op.startsWith('library.')) telemetryRecorder.feature(op === 'library.create' ? 'library.create' : 'library.edit');
      results.push({ op, value: operation.execute(run, args) });
    });
    // The position stays on the last action for a failing final check.
    if (run.changed || run.replaced) parseProject(run.state.project, { requireEmbeddedTemplates: false });
    outcome = {
      state: run.state,
      replaced: run.replaced,
      reply: { ok: true, version: AUTOMATION_VERSION, changed: run.changed || run.replaced, results },
    };
  } catch (error) {
    const reply = failureOf(error, position !== undefined);
    if (position) Object.assign(reply, position);
    outcome = { state: editorState, replaced: false, reply };
  }
  // Every plan's outcome is known here, and only here.
  return outcome;
}
