// The argument types operations share, and the wrapper that checks an
// operation's arguments before its body runs. Every argument object is
// strict: a key it does not list is refused.
import { z } from 'zod';
import type { CanvasLocation } from '../editing/locations';
import { SEARCH_SCOPES } from '../editing/search';
import { COLOR_PATTERN, ID_PATTERN, MAX_ZOOM, MIN_ZOOM, WIRE_ARROWS } from '../model/records';
import { AutomationSchemaError, type AutomationIssue } from './errors';
import type { PlanRun } from './session';

export const id = z.string().regex(ID_PATTERN);
export const idList = z.array(id).min(1);
/** Trimmed, then non-empty; the trimmed text is used. */
export const nameText = z.string().trim().min(1);
export const point = z.strictObject({ x: z.number(), y: z.number() });
export const zoom = z.number().min(MIN_ZOOM).max(MAX_ZOOM);
export const color = z.string().regex(COLOR_PATTERN);
export const scope = z.enum(SEARCH_SCOPES);
export const arrow = z.enum(WIRE_ARROWS);
export const direction = z.enum(['inputs', 'outputs']);

export const locationShape = { canvasId: id.optional(), path: z.array(id).default([]) };
export const sizeShape = { width: z.number().positive().optional(), height: z.number().positive().optional() };
export const lookShape = { title: z.string().optional(), color: color.optional(), opacity: z.number().min(0).max(1).optional() };

/** The location arguments as a `CanvasLocation`: no `canvasId` key for the main canvas. */
export function toLocation(args: { canvasId?: string; path: readonly string[] }): CanvasLocation {
  return args.canvasId === undefined ? { path: [...args.path] } : { canvasId: args.canvasId, path: [...args.path] };
}

export function schemaIssues(error: z.ZodError): AutomationIssue[] {
  return error.issues.map((issue) => ({ path: issue.path.map(String).join('.'), message: issue.message }));
}

export interface AutomationOperation {
  /** One line describing the operation, as the table stores it. */
  summary: string;
  schema: z.ZodType;
  /** Checks the arguments with the schema, then runs the operation; answers its result. */
  execute(run: PlanRun, args: unknown): unknown;
}

export function defineOperation<S extends z.ZodType>(
  summary: string,
  schema: S,
  body: (run: PlanRun, args: z.output<S>) => unknown,
): AutomationOperation {
  return {
    summary,
    schema,
    execute(run, args) {
      const parsed = schema.safeParse(args);
      if (!parsed.success) throw new AutomationSchemaError(schemaIssues(parsed.error));
      return body(run, parsed.data);
    },
  };
}

/** An operation without arguments. */
export const NO_ARGUMENTS = z.strictObject({});
