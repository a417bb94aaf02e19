// A small driver of the editor's automation folder for tests (not a product):
// it drops a request atomically (written under a temporary name, then renamed
// into place), waits for the editor's reply and hands it back parsed.
import { randomUUID } from 'node:crypto';
import { existsSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export interface AutomationDriver {
  /** Writes one request; answers its id. */
  drop(body: unknown, id?: string): string;
  /** Waits for the reply to a dropped request and answers it parsed (the file stays). */
  reply(id: string, timeoutMs?: number): Promise<unknown>;
  /** The reply file's text exactly as the editor wrote it, once it is there. */
  replyText(id: string, timeoutMs?: number): Promise<string>;
  /** Drops a request, waits for its reply, removes the reply file and answers the reply parsed. */
  send(body: unknown, timeoutMs?: number): Promise<unknown>;
}

const POLL_MS = 20;

export function automationDriver(folder: string): AutomationDriver {
  const replyPath = (id: string) => join(folder, `${id}.response.json`);

  const replyText = async (id: string, timeoutMs = 90_000): Promise<string> => {
    const path = replyPath(id);
    const deadline = Date.now() + timeoutMs;
    // The editor writes the reply under a temporary name and renames it, so
    // a reply that exists is complete.
    while (!existsSync(path)) {
      if (Date.now() > deadline) throw new Error(`no reply to request ${id} within ${timeoutMs} ms`);
      await new Promise((done) => setTimeout(done, POLL_MS));
    }
    return readFileSync(path, 'utf8');
  };

  const driver: AutomationDriver = {
    drop(body, id = randomUUID()) {
      // The temporary name does not end in ".request.json", so the editor never claims it half written.
      const temporary = join(folder, `.${id}.request.tmp`);
      writeFileSync(temporary, JSON.stringify(body), { mode: 0o600 });
      renameSync(temporary, join(folder, `${id}.request.json`));
      return id;
    },
    replyText,
    async reply(id, timeoutMs) {
      return JSON.parse(await replyText(id, timeoutMs));
    },
    async send(body, timeoutMs) {
      const id = driver.drop(body);
      const parsed = await driver.reply(id, timeoutMs);
      rmSync(replyPath(id), { force: true });
      return parsed;
    },
  };
  return driver;
}

/** A plan request of the given actions. */
export function plan(...actions: object[]): { version: 1; actions: object[] } {
  return { version: 1, actions };
}
