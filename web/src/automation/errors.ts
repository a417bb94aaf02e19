// Failures of a plan: every one carries an upper-case code and a message that
// ends up in the reply unchanged.

export const AUTOMATION_VERSION = 1;

export type AutomationErrorCode =
  | 'UNKNOWN_OPERATION'
  | 'NO_PROJECT'
  | 'NOT_FOUND'
  | 'CONFLICT'
  | 'NO_CANVAS'
  | 'TEMPLATE_CONFLICT'
  | 'EMPTY_SELECTION'
  | 'EMPTY_CLIPBOARD'
  | 'INVALID_BATCH'
  | 'INVALID_PARAMETERS'
  | 'INVALID_PROJECT'
  | 'APP_ERROR'
  | 'APP_BUSY'
  | 'FILE_ERROR';

export const INVALID_ARGUMENTS_MESSAGE = '参数格式无效。';
export const NO_PROJECT_MESSAGE = '没有打开的项目。请先新建或打开项目。';

export class AutomationError extends Error {
  constructor(
    readonly code: AutomationErrorCode,
    message: string,
  ) {
    super(message);
    this.name = 'AutomationError';
  }
}

/** One offending value of a plan or of an operation's arguments. */
export interface AutomationIssue {
  /** The path's elements joined by "."; empty for the object itself. */
  path: string;
  message: string;
}

/** Arguments or a plan that failed their schema. */
export class AutomationSchemaError extends Error {
  constructor(readonly issues: AutomationIssue[]) {
    super(INVALID_ARGUMENTS_MESSAGE);
    this.name = 'AutomationSchemaError';
  }
}

export function requireValue<T>(value: T | null | undefined, message: string, code: AutomationErrorCode = 'NOT_FOUND'): T {
  if (value === undefined || value === null) throw new AutomationError(code, message);
  return value;
}

export function requireCondition(condition: unknown, message: string, code: AutomationErrorCode = 'CONFLICT'): asserts condition {
  if (!condition) throw new AutomationError(code, message);
}
