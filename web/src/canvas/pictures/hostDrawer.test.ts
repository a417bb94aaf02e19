import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PictureDrawError } from './types';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../../host', () => ({ invokeCommand: invoke }));

const { hostDrawer } = await import('./hostDrawer');

const headerOf = (body: ArrayBuffer) => JSON.parse(new TextDecoder().decode(body).split('\n')[0]) as Record<string, unknown>;

describe('hostDrawer', () => {
  beforeEach(() => invoke.mockReset());

  it('calls a drawing off by its id when aborted, and answers that it was cancelled', async () => {
    let rejectDrawing: (error: unknown) => void = () => {};
    invoke.mockReturnValueOnce(new Promise((_, reject) => (rejectDrawing = reject))).mockResolvedValueOnce(null);
    const abort = new AbortController();
    const drawing = hostDrawer({ source: { url: 'https://a.test/p.svg' }, box: { width: 10, height: 10 }, scale: 2, budget: 'first' }, abort.signal);
    abort.abort();
    rejectDrawing('picture:cancelled');
    await expect(drawing).rejects.toEqual(new PictureDrawError('cancelled', 'picture:cancelled'));
    const [draw, cancel] = invoke.mock.calls.map(([, body]) => headerOf(body as ArrayBuffer));
    expect(draw).toMatchObject({ budget: 'first', url: 'https://a.test/p.svg' });
    expect(cancel).toEqual({ cancel: [draw.id] });
  });

  it('tells the host nothing when a drawing ends unaborted', async () => {
    invoke.mockResolvedValue(new TextEncoder().encode('{"width":4,"height":2}\nPNG').buffer);
    const abort = new AbortController();
    const drawn = await hostDrawer({ source: { url: 'https://a.test/p.png' }, box: { width: 10, height: 10 }, scale: 2 }, abort.signal);
    abort.abort();
    expect([drawn.width, drawn.height, invoke.mock.calls.length]).toEqual([4, 2, 1]);
  });
});
