// Scripted answers: a test arms a reply for a method and path, and the next
// matching request gets it instead of the cloud's own answer.

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Waits until the reply can take more, or its connection is gone. */
function drained(res) {
  return new Promise((done) => {
    const finish = () => {
      res.off('drain', finish);
      res.off('close', finish);
      done();
    };
    res.on('drain', finish);
    res.on('close', finish);
  });
}

/**
 * The bytes of a scripted reply's body: `json`, `text`, `hex` (raw bytes, for
 * invalid UTF-8) or `size` bytes of `fill`.
 */
export function replyBody(reply) {
  if (reply.json !== undefined) return Buffer.from(JSON.stringify(reply.json));
  if (reply.text !== undefined) return Buffer.from(reply.text, 'utf8');
  if (reply.hex !== undefined) return Buffer.from(reply.hex, 'hex');
  if (reply.size !== undefined) return Buffer.alloc(reply.size, reply.fill ?? 'x');
  return Buffer.alloc(0);
}

export class Scripts {
  #armed = [];

  /** Arms `reply` for the next `times` requests that match `method` (any when absent) and `path`. */
  add({ method, path, times = 1, reply }) {
    if (typeof path !== 'string' || !path) throw new Error('a script needs a path');
    this.#armed.push({ method, path, left: times, reply: reply ?? {} });
  }

  clear() {
    this.#armed = [];
  }

  /** Takes the first armed reply for this request, or nothing. */
  take(method, url) {
    const pathname = url.split('?')[0];
    const index = this.#armed.findIndex((script) => {
      if (script.method && script.method !== method) return false;
      const target = script.path.includes('?') ? url : pathname;
      return script.path.endsWith('*') ? target.startsWith(script.path.slice(0, -1)) : target === script.path;
    });
    if (index < 0) return undefined;
    const script = this.#armed[index];
    if (--script.left <= 0) this.#armed.splice(index, 1);
    return script.reply;
  }
}

/**
 * Writes a scripted reply. Beside status, headers and body it can hold the head
 * back (`headDelayMs`), hold the body back after the head (`bodyDelayMs`),
 * announce another length (`length`: a number, or "none" for a chunked body),
 * and drop the connection ("before-head" or "during-body").
 */
export async function sendScripted(res, reply, extraHeaders) {
  const socket = res.socket;
  if (reply.headDelayMs) await sleep(reply.headDelayMs);
  if (reply.drop === 'before-head') {
    socket?.destroy();
    return;
  }
  const body = replyBody(reply);
  const headers = { ...extraHeaders, ...(reply.headers ?? {}) };
  if (reply.length === 'none') {
    // No Content-Length: Node sends the body chunked.
  } else {
    headers['Content-Length'] = String(reply.length ?? body.length);
  }
  res.writeHead(reply.status ?? 200, headers);
  res.flushHeaders();
  if (reply.drop === 'during-body') {
    res.write(body.subarray(0, Math.floor(body.length / 2)));
    await sleep(50);
    socket?.destroy();
    return;
  }
  if (reply.bodyDelayMs) {
    await sleep(reply.bodyDelayMs);
    if (socket?.destroyed) return;
  }
  if (typeof reply.length === 'number' && reply.length > body.length) {
    // An announced length that never arrives: write what there is and leave
    // the connection open; the client must give up on its own.
    res.write(body);
    return;
  }
  const CHUNK = 1 << 20;
  for (let at = 0; at < body.length; at += CHUNK) {
    if (!res.write(body.subarray(at, at + CHUNK))) await drained(res);
    if (socket?.destroyed) return;
  }
  res.end();
}
