// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { IMAGE_PATH_MESSAGE } from '../../model/links';
import { embedImageFile, linkFileName, readLocalImage } from './imageFiles';
import { buildImageReference, NO_BROWSER_FILE_MESSAGE, WEB_IMAGE_MESSAGE, type ImageSources } from './imageReference';

const PNG = new Uint8Array([137, 80, 78, 71]);

afterEach(() => {
  delete window.__KELVARIS_HOST__;
});

function sources(overrides: Partial<ImageSources> = {}): ImageSources {
  return {
    desktop: false,
    browserFiles: new Map(),
    fetch: vi.fn(),
    signal: new AbortController().signal,
    ...overrides,
  };
}

describe('linkFileName', () => {
  it.each([
    ['https://example.com/images/cat%20one.png?size=2', 'cat one.png'],
    ['file:///home/me/pic.jpg', 'pic.jpg'],
    ['C:\\Users\\me\\photo.webp', 'photo.webp'],
    ['/srv/share/', 'image'],
    ['https://example.com', 'image'],
    ['plain%zz.png', 'plain%zz.png'],
  ])('%s -> %s', (target, name) => {
    expect(linkFileName(target)).toBe(name);
  });
});

describe('embedImageFile', () => {
  it('embeds the bytes with the type from the name or the file', async () => {
    const reference = await embedImageFile(new Blob([PNG]), 'a.png', 'C:/a.png');
    expect(reference).toEqual({ mode: 'embedded', name: 'a.png', mimeType: 'image/png', data: 'iVBORw==', path: 'C:/a.png' });
    const typed = await embedImageFile(new Blob([PNG], { type: 'image/gif' }), 'noext');
    expect(typed).toEqual({ mode: 'embedded', name: 'noext', mimeType: 'image/gif', data: 'iVBORw==' });
  });

  it.each([
    ['an empty file', new Blob([]), 'a.png'],
    ['an unknown type', new Blob([PNG]), 'a.txt'],
  ])('refuses %s', async (_name, blob, name) => {
    await expect(embedImageFile(blob, name)).rejects.toThrow('图片文件为空或格式不受支持。');
  });
});

describe('readLocalImage', () => {
  it('asks the host and wraps a list of byte values in a typed blob', async () => {
    const invoke = vi.fn().mockResolvedValue([...PNG]);
    window.__KELVARIS_HOST__ = { desktop: true, invoke };
    const blob = await readLocalImage('/p/a.jpeg', '/p/project.json');
    expect(invoke).toHaveBeenCalledWith('read_image_path', { target: '/p/a.jpeg', projectPath: '/p/project.json' }, undefined);
    expect(blob.type).toBe('image/jpeg');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(PNG);
  });
});

describe('buildImageReference', () => {
  it('returns a trimmed link reference without embedding', async () => {
    expect(await buildImageReference('  /srv/a.png ', false, undefined, sources())).toEqual({ mode: 'link', path: '/srv/a.png' });
  });

  it('refuses a path that is no image link', async () => {
    await expect(buildImageReference('javascript:alert(1)', false, undefined, sources())).rejects.toThrow(IMAGE_PATH_MESSAGE);
    await expect(buildImageReference('   ', true, undefined, sources())).rejects.toThrow(IMAGE_PATH_MESSAGE);
  });

  it('embeds a web image fetched without credentials, named after the link', async () => {
    const fetch = vi.fn().mockResolvedValue({ ok: true, blob: async () => new Blob([PNG], { type: 'image/png' }) });
    const reference = await buildImageReference('https://example.com/x/logo.png', true, undefined, sources({ fetch }));
    expect(fetch.mock.calls[0][1]).toMatchObject({ credentials: 'omit', referrerPolicy: 'no-referrer' });
    expect(reference).toMatchObject({ mode: 'embedded', name: 'logo.png', path: 'https://example.com/x/logo.png' });
  });

  it.each<[string, () => Promise<Response>]>([
    ['a failed request', () => Promise.reject(new TypeError('network'))],
    ['a refusal', () => Promise.resolve({ ok: false, status: 403 } as Response)],
  ])('reports %s of a web image', async (_name, respond) => {
    const fetch = vi.fn(respond);
    await expect(buildImageReference('https://example.com/a.png', true, undefined, sources({ fetch }))).rejects.toThrow(WEB_IMAGE_MESSAGE);
  });

  it('embeds a browser file bound to the link, or asks for one', async () => {
    const file = new File([PNG], 'chosen.png', { type: 'image/png' });
    const bound = sources({ browserFiles: new Map([['D:/pics/a.png', file]]) });
    expect(await buildImageReference('D:/pics/a.png', true, undefined, bound)).toMatchObject({ name: 'chosen.png', path: 'D:/pics/a.png' });
    await expect(buildImageReference('D:/pics/b.png', true, undefined, bound)).rejects.toThrow(NO_BROWSER_FILE_MESSAGE);
  });

  it('stops after a cancellation', async () => {
    const controller = new AbortController();
    const file = new File([PNG], 'a.png');
    const pending = buildImageReference('/a.png', true, file, sources({ signal: controller.signal }));
    controller.abort();
    await expect(pending).rejects.toThrow();
  });
});
