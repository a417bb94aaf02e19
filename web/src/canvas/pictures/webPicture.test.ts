import { afterEach, describe, expect, it, vi } from 'vitest';
import { holdWebPicture } from './webPicture';

const reply = () => new Response('<svg/>', { headers: { 'content-type': 'image/svg+xml' } });

describe('holdWebPicture', () => {
  afterEach(() => vi.restoreAllMocks());

  it('fetches an address once for every card holding it at once, and again once all let go', async () => {
    const fetched = vi.spyOn(globalThis, 'fetch').mockImplementation(async () => reply());
    const first = holdWebPicture('https://a.test/p.svg');
    const second = holdWebPicture('https://a.test/p.svg');
    const other = holdWebPicture('https://a.test/q.svg');
    const [one, two] = await Promise.all([first.picture, second.picture, other.picture]);
    expect(one.bytes).toBe(two.bytes);
    expect(fetched).toHaveBeenCalledTimes(2);
    first.release();
    first.release();
    const third = holdWebPicture('https://a.test/p.svg');
    await third.picture;
    expect(fetched).toHaveBeenCalledTimes(2);
    for (const held of [second, third, other]) held.release();
    await holdWebPicture('https://a.test/p.svg').picture;
    expect(fetched).toHaveBeenCalledTimes(3);
  });

  it('calls the fetch off when the last card lets go before it ends', async () => {
    let signal: AbortSignal | undefined;
    vi.spyOn(globalThis, 'fetch').mockImplementation((_url, init) => {
      signal = init?.signal ?? undefined;
      return new Promise<Response>(() => {});
    });
    const held = holdWebPicture('https://a.test/slow.svg');
    const again = holdWebPicture('https://a.test/slow.svg');
    held.release();
    expect(signal?.aborted).toBe(false);
    again.release();
    expect(signal?.aborted).toBe(true);
  });

  it('asks again after a failed fetch', async () => {
    const fetched = vi.spyOn(globalThis, 'fetch').mockResolvedValueOnce(new Response('', { status: 500 })).mockImplementation(async () => reply());
    const failed = holdWebPicture('https://a.test/flaky.svg');
    await expect(failed.picture).rejects.toThrow();
    const next = holdWebPicture('https://a.test/flaky.svg');
    await next.picture;
    expect(fetched).toHaveBeenCalledTimes(2);
    failed.release();
    next.release();
  });
});
