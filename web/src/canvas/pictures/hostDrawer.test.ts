import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PictureDrawError } from './types';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../../host', () => ({ invokeCommand: invoke }));

const { drawnPictureOf, hostDrawer, hostRead, hostReadOf } = await import('./hostDrawer');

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

const reply = (text: string) => new TextEncoder().encode(text).buffer;

describe('a local file the host reads for the page', () => {
  beforeEach(() => invoke.mockReset());

  it('is named by its path and project, and asks for no drawing', async () => {
    invoke.mockResolvedValue(reply('{"kind":"draw"}\n'));
    expect(await hostRead({ path: 'img/a.png', projectPath: '/p/x.kelvaris' })).toEqual({ kind: 'draw' });
    const [[name, body]] = invoke.mock.calls;
    expect([name, headerOf(body as ArrayBuffer)]).toEqual(['draw_picture', { id: expect.any(String), path: 'img/a.png', projectPath: '/p/x.kelvaris', read: true }]);
  });

  it.each<[string, string, unknown]>([
    ['a bitmap the page may decode', '{"kind":"bytes"}\nPNG', { kind: 'bytes', text: 'PNG' }],
    ['a file the host draws', '{"kind":"draw"}\n', { kind: 'draw' }],
    ['bytes said to be none', '{"kind":"bytes"}\n', 'malformed'],
    ['a drawing with bytes', '{"kind":"draw"}\nPNG', 'malformed'],
    ['a drawn picture', '{"width":4,"height":2}\nPNG', 'malformed'],
    ['no header line', 'PNG', 'malformed'],
  ])('tells its answer by the header: %s', (_name, text, expected) => {
    let read: unknown;
    try {
      const answer = hostReadOf(reply(text));
      read = answer.kind === 'bytes' ? { kind: 'bytes', text: new TextDecoder().decode(answer.bytes) } : answer;
    } catch {
      read = 'malformed';
    }
    expect(read).toEqual(expected);
  });

  it('is no drawn picture', () => {
    expect(() => drawnPictureOf(reply('{"kind":"bytes"}\nPNG'))).toThrow();
  });

  it('is called off by its id when aborted', async () => {
    let rejectRead: (error: unknown) => void = () => {};
    invoke.mockReturnValueOnce(new Promise((_, reject) => (rejectRead = reject))).mockResolvedValueOnce(null);
    const abort = new AbortController();
    const read = hostRead({ path: '/p/a.svg' }, abort.signal);
    abort.abort();
    rejectRead('picture:cancelled');
    await expect(read).rejects.toBe('picture:cancelled');
    const [asked, cancel] = invoke.mock.calls.map(([, body]) => headerOf(body as ArrayBuffer));
    expect(cancel).toEqual({ cancel: [asked.id] });
  });

  it('draws a file by its path, sending none of its bytes', () => {
    invoke.mockResolvedValue(reply('{"width":4,"height":2}\nPNG'));
    void hostDrawer({ source: { path: '/p/a.svg' }, box: { width: 10, height: 10 }, scale: 2 });
    const [[, body]] = invoke.mock.calls;
    const text = new TextDecoder().decode(body as ArrayBuffer);
    expect(text.slice(text.indexOf('\n') + 1)).toBe('');
    expect(headerOf(body as ArrayBuffer)).toMatchObject({ path: '/p/a.svg' });
    expect(headerOf(body as ArrayBuffer)).not.toHaveProperty('projectPath');
  });
});
