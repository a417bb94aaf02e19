// Fixtures for the automation tests: an editor state around a small project,
// and tables of plans with what they must answer.
import { expect, it } from 'vitest';
import type { ProjectDocument, Size } from '../model/records';
import { project as projectOf } from '../model/fixtures.testing';
import { createEditorState, type EditorState } from './editorState';
import type { AutomationErrorCode } from './errors';
import { runAutomationPlan, type AutomationFailure, type AutomationRun, type AutomationSuccess } from './executor';

export type Action = { op: string } & Record<string, unknown>;

export function editor(project: Partial<ProjectDocument> | ProjectDocument = {}, extra: Partial<EditorState> = {}): EditorState {
  return { ...createEditorState(projectOf(project)), ...extra };
}

export function run(state: EditorState, actions: Action[], size?: Size): AutomationRun {
  return runAutomationPlan(state, { version: 1, actions }, size);
}

/** Runs a plan that must succeed; the run and each action's value. */
export function succeed(state: EditorState, actions: Action[], size?: Size): AutomationRun & { values: unknown[]; reply: AutomationSuccess } {
  const result = run(state, actions, size);
  if (!result.reply.ok) throw new Error(`plan failed: ${JSON.stringify(result.reply)}`);
  return { ...result, reply: result.reply, values: result.reply.results.map((entry) => entry.value) };
}

export function fail(state: EditorState, actions: Action[]): AutomationFailure {
  const result = run(state, actions);
  if (result.reply.ok) throw new Error(`plan succeeded: ${JSON.stringify(result.reply)}`);
  expect(result.state).toBe(state);
  return result.reply;
}

export interface PlanCase {
  name: string;
  start: () => EditorState;
  actions: Action[];
  /** A failure: its code, message and the failing action's index (the last one unless given). */
  error?: { code: AutomationErrorCode; message?: string | RegExp; index?: number };
  /** What a success must show; gets the run and the last action's value. */
  check?: (done: ReturnType<typeof succeed>, last: unknown) => void;
}

/** One test per case: the failure it must report, or the success it must show. */
export function planCases(cases: PlanCase[]): void {
  it.each(cases.map((planCase) => [planCase.name, planCase] as const))('%s', (_name, planCase) => {
    const start = planCase.start();
    if (planCase.error) {
      const reply = fail(start, planCase.actions);
      const { code, message, index = planCase.actions.length - 1 } = planCase.error;
      expect(reply.code).toBe(code);
      if (typeof message === 'string') expect(reply.message).toBe(message);
      else if (message) expect(reply.message).toMatch(message);
      expect(reply.index).toBe(index);
      expect(reply.op).toBe(planCase.actions[index].op);
      return;
    }
    const done = succeed(start, planCase.actions);
    planCase.check?.(done, done.values.at(-1));
  });
}
