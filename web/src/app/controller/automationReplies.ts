// Failure replies, and the one given before the editor is drawn: part of the
// start-up script, while the request handling itself loads on demand.
import { AUTOMATION_VERSION } from '../../automation/errors';
import type { AutomationFailure, AutomationReply } from '../../automation/executor';

export const CANVAS_NOT_READY_MESSAGE = '画布尚未就绪。';

export function failure(code: AutomationFailure['code'], message: string): AutomationFailure {
  return { ok: false, version: AUTOMATION_VERSION, code, message };
}

export const notReadyReply = (): AutomationReply => failure('APP_BUSY', CANVAS_NOT_READY_MESSAGE);
