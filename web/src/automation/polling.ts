// The desktop's side of the request folder: asks the host for the next claimed
// request, hands it to the editor and returns the reply. One request at a
// time; the next poll comes 180 ms after the previous one ended.
import { invokeCommand, wellFormedJson } from '../host';
import { AUTOMATION_VERSION } from './errors';
import type { AutomationReply } from './executor';

export const POLL_INTERVAL_MS = 180;

export interface AutomationRequest {
  id: string;
  /** The request's JSON, or null when it was not JSON. */
  plan: unknown;
  /** Why the host did not read the request (it is too large); answered as a failure without running it. */
  refused?: string;
}

export type AutomationHandler = (plan: unknown) => AutomationReply | Promise<AutomationReply>;

/** The host commands the loop calls; the real ones unless a test supplies its own. */
export interface AutomationHost {
  ready(): Promise<boolean>;
  next(): Promise<AutomationRequest | null>;
  finish(requestId: string, result: AutomationReply): Promise<void>;
}

export const hostAutomation: AutomationHost = {
  ready: () => invokeCommand<boolean>('automation_ready'),
  next: () => invokeCommand<AutomationRequest | null>('automation_next'),
  finish: (requestId, result) => invokeCommand<void>('automation_finish', { requestId, result }),
};

function warn(error: unknown): void {
  console.warn('Kelvaris automation:', error);
}

function handlerFailure(error: unknown): AutomationReply {
  let message: string;
  try {
    message = error instanceof Error ? error.message : String(error);
  } catch {
    message = Object.prototype.toString.call(error);
  }
  return { ok: false, version: AUTOMATION_VERSION, code: 'APP_ERROR', message };
}

/** Starts the loop; answers the function that stops it. */
export function startAutomationPolling(handler: AutomationHandler, host: AutomationHost = hostAutomation): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const poll = async (): Promise<void> => {
    if (stopped) return;
    try {
      const request = await host.next();
      if (request) {
        let reply: AutomationReply;
        try {
          reply = request.refused !== undefined ? handlerFailure(request.refused) : await handler(request.plan);
        } catch (error) {
          reply = handlerFailure(error);
        }
        // The host refuses a lone surrogate in a reply; a project text may hold one.
        await host.finish(request.id, wellFormedJson(reply));
      }
    } catch (error) {
      warn(error);
    }
    // Counted from the end of this poll: a long request delays the next one.
    if (!stopped) timer = setTimeout(() => void poll(), POLL_INTERVAL_MS);
  };

  host.ready().then(
    (on) => {
      if (on && !stopped) void poll();
    },
    warn,
  );

  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}
