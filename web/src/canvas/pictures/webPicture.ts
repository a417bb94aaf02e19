// A web picture's bytes, fetched by a browser page (the desktop host fetches
// its own): without credentials or referrer, within the shared time and size limits.
import limits from '../../../../config/pictures.json';

export async function fetchWebPicture(url: string, signal?: AbortSignal): Promise<{ bytes: Uint8Array; type: string }> {
  const timer = AbortSignal.timeout(limits.webPictureTimeMs);
  const reply = await fetch(url, { credentials: 'omit', referrerPolicy: 'no-referrer', signal: signal ? AbortSignal.any([signal, timer]) : timer });
  if (!reply.ok || !reply.body) throw new Error(`picture request answered ${reply.status}`);
  const announced = Number(reply.headers.get('content-length'));
  if (announced > limits.webPictureBytes) throw new Error('picture too large');
  const reader = reply.body.getReader();
  const chunks: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.length;
    if (length > limits.webPictureBytes) {
      await reader.cancel();
      throw new Error('picture too large');
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return { bytes, type: reply.headers.get('content-type') ?? '' };
}

interface Shared {
  picture: Promise<{ bytes: Uint8Array; type: string }>;
  users: number;
  abort: AbortController;
}

const shared = new Map<string, Shared>();

/**
 * A web picture fetched once for every card that holds it at the same time;
 * its bytes are let go (or its fetch called off) once the last card releases it.
 */
export function holdWebPicture(url: string): { picture: Promise<{ bytes: Uint8Array; type: string }>; release(): void } {
  let entry = shared.get(url);
  if (!entry) {
    const abort = new AbortController();
    const made: Shared = { picture: fetchWebPicture(url, abort.signal), users: 0, abort };
    // A failed fetch is not kept: a card placed later asks again.
    made.picture.catch(() => shared.get(url) === made && shared.delete(url));
    shared.set(url, made);
    entry = made;
  }
  const held = entry;
  held.users += 1;
  let holding = true;
  return {
    picture: held.picture,
    release() {
      if (!holding) return;
      holding = false;
      held.users -= 1;
      if (held.users > 0) return;
      if (shared.get(url) === held) shared.delete(url);
      held.abort.abort();
    },
  };
}
