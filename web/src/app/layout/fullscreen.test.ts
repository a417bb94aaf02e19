// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { switchFullscreen } from './fullscreen';

function stubDocument(active: boolean) {
  Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => (active ? document.documentElement : null) });
  const request = vi.fn(async () => undefined);
  const exit = vi.fn(async () => undefined);
  document.documentElement.requestFullscreen = request;
  document.exitFullscreen = exit;
  return { request, exit };
}

afterEach(() => {
  delete (document as { fullscreenElement?: unknown }).fullscreenElement;
});

describe('switchFullscreen in a browser', () => {
  it.each([
    [true, false, 'request'],
    [false, true, 'exit'],
    [true, true, 'none'],
    [false, false, 'none'],
  ] as const)('flag %s with full screen active %s calls %s', async (flag, active, call) => {
    const { request, exit } = stubDocument(active);
    await switchFullscreen(flag);
    expect(request).toHaveBeenCalledTimes(call === 'request' ? 1 : 0);
    expect(exit).toHaveBeenCalledTimes(call === 'exit' ? 1 : 0);
  });

  it('passes a refusal on to the caller', async () => {
    const { request } = stubDocument(false);
    request.mockRejectedValueOnce(new TypeError('denied'));
    await expect(switchFullscreen(true)).rejects.toThrow('denied');
  });
});
