// @vitest-environment jsdom
import { webcrypto } from 'node:crypto';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import type { ImageReference } from '../../model/links';
import { DrawerContext } from '../pictures/drawerContext';
import type { Drawer } from '../pictures/types';
import { cleanup, click, query, render } from '../../ui/render.testing';
import { ImageContext, type ImageContextValue } from './imageContext';
import { ImageEditor } from './ImageEditor';
import { ImageView } from './ImageView';
import limits from '../../../../config/pictures.json';
import { reserveDirect } from './directBudget';
import { LinkedText } from './LinkedText';

beforeEach(() => {
  setLanguage('en');
  URL.createObjectURL = vi.fn(() => 'blob:fake');
  URL.revokeObjectURL = vi.fn();
});
afterEach(cleanup);

function context(overrides: Partial<ImageContextValue> = {}): ImageContextValue {
  return { browserFiles: new Map(), bindBrowserImage: vi.fn(), reportError: vi.fn(), ...overrides };
}

async function settle() {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

/** A 1 x 1 PNG, which the engine may decode itself. */
const TINY_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
/** A GIF whose screen is 20000 x 20000: tiny, yet gigabytes once decoded. */
const HUGE_SCREEN_GIF = Buffer.from([
  ...'GIF89a'.split('').map((char) => char.charCodeAt(0)), 0x20, 0x4e, 0x20, 0x4e, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
  0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4c, 0x01, 0, 0x3b,
]).toString('base64');
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#f0f"/></svg>';

/** A drawer that answers an 80 x 40 PNG header for a picture of 40 x 20, or fails. */
function fakeDrawer(fails = false) {
  return vi.fn<Drawer>(async () => {
    if (fails) throw new Error('past a limit');
    const head = new Uint8Array(24);
    new DataView(head.buffer).setUint32(16, 80);
    return { png: new Blob([head], { type: 'image/png' }), width: 40, height: 20 };
  });
}

function drawnWith(drawer: Drawer, node: React.ReactNode, files: Map<string, File> = new Map()) {
  return render(
    <DrawerContext value={drawer}>
      <ImageContext value={context({ browserFiles: files })}>{node}</ImageContext>
    </DrawerContext>,
  );
}

describe('ImageView', () => {
  it.each<[string, ImageReference | undefined, string]>([
    ['no image', undefined, 'Add an image in the properties panel'],
    ['a local file in a browser', { mode: 'link', path: 'C:/pics/a.png' }, 'Choose a local image in Properties to preview it'],
  ])('shows a placeholder for %s', (_name, image, text) => {
    render(<ImageView image={image} title="Pic" />);
    expect(query('.image-placeholder').textContent).toBe(text);
  });

  it('shows an embedded bitmap of bounded size through its data URL, without a referrer', () => {
    const drawer = fakeDrawer();
    drawnWith(drawer, <ImageView image={{ mode: 'embedded', name: 'a.png', mimeType: 'image/png', data: TINY_PNG }} title="Pic" />);
    const image = query<HTMLImageElement>('img');
    expect([image.src, image.alt, image.getAttribute('referrerpolicy'), image.getAttribute('draggable')]).toEqual([`data:image/png;base64,${TINY_PNG}`, 'Pic', 'no-referrer', 'false']);
    expect(drawer).not.toHaveBeenCalled();
  });

  it.each<[string, ImageReference]>([
    ['an embedded SVG', { mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data: Buffer.from(SVG).toString('base64') }],
    ['an embedded GIF whose screen decodes to gigabytes', { mode: 'embedded', name: 'a.gif', mimeType: 'image/gif', data: HUGE_SCREEN_GIF }],
    ['PNG bytes declared as SVG', { mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data: TINY_PNG }],
  ])('draws %s with the drawer and shows only its bitmap, laid out at the picture\'s own size', async (_name, image) => {
    const drawer = fakeDrawer();
    drawnWith(drawer, <ImageView image={image} title="Pic" />);
    await vi.waitFor(() => expect(document.querySelector('img')).not.toBeNull());
    const { source, box, scale } = drawer.mock.calls[0][0];
    expect(['bytes' in source && Buffer.from(source.bytes).toString('base64'), box, scale]).toEqual([image.mode === 'embedded' && image.data, { width: 300, height: 150 }, 2]);
    // 80 bitmap pixels for a picture 40 wide: density 2.
    expect([query('img').getAttribute('src'), query('img').getAttribute('srcset')]).toEqual([null, 'blob:fake 2x']);
  });

  it('has cards of one picture share one drawing, under one address', async () => {
    // The page's digests, which jsdom lacks.
    vi.stubGlobal('crypto', webcrypto);
    const drawer = fakeDrawer();
    const image: ImageReference = { mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data: Buffer.from(SVG).toString('base64') };
    const same: ImageReference = { ...image, name: 'b.svg' };
    drawnWith(drawer, [<ImageView key="a" image={image} title="A" />, <ImageView key="b" image={same} title="B" />]);
    await vi.waitFor(() => expect(document.querySelectorAll('img')).toHaveLength(2));
    expect(drawer).toHaveBeenCalledTimes(1);
    expect(URL.createObjectURL).toHaveBeenCalledTimes(1);
    vi.unstubAllGlobals();
  });

  it('does not draw a failed picture again when its card comes back', async () => {
    const drawer = fakeDrawer(true);
    const image: ImageReference = { mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data: Buffer.from(SVG).toString('base64') };
    drawnWith(drawer, <ImageView image={image} title="Pic" />);
    await vi.waitFor(() => expect(query('.image-placeholder').textContent).toBe('Unable to display image'));
    cleanup();
    drawnWith(drawer, <ImageView image={{ ...image }} title="Pic" />);
    await vi.waitFor(() => expect(query('.image-placeholder').textContent).toBe('Unable to display image'));
    expect(drawer).toHaveBeenCalledTimes(1);
  });

  it('draws a picture that failed at a zoom again at a smaller one', async () => {
    const screen = window.devicePixelRatio;
    // Past a limit at 4 bitmap pixels a CSS pixel, drawn at 2.
    const drawer = vi.fn<Drawer>(async (request) => {
      if (request.scale >= 4) throw new Error('past a limit');
      return fakeDrawer()(request);
    });
    const image: ImageReference = { mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data: Buffer.from(SVG).toString('base64') };
    try {
      window.devicePixelRatio = 4;
      drawnWith(drawer, <div className="react-flow__viewport"><ImageView image={image} title="Pic" /></div>);
      await vi.waitFor(() => expect(query('.image-placeholder').textContent).toBe('Unable to display image'));
      window.devicePixelRatio = 1;
      // The canvas zooms out: its viewport's transform changes.
      query('.react-flow__viewport').setAttribute('style', 'transform: scale(0.25)');
      await vi.waitFor(() => expect(query('img').getAttribute('srcset')).toBe('blob:fake 2x'));
      expect(drawer.mock.calls.map(([request]) => request.scale)).toEqual([4, 2]);
    } finally {
      window.devicePixelRatio = screen;
    }
  });

  it('draws a bitmap the page could decode itself once the page\'s budget for such bitmaps is spent', async () => {
    const spent = reserveDirect(limits.directBitmapBudgetPixels);
    try {
      const drawer = fakeDrawer();
      drawnWith(drawer, <ImageView image={{ mode: 'embedded', name: 'a.png', mimeType: 'image/png', data: TINY_PNG }} title="Pic" />);
      await vi.waitFor(() => expect(query('img').getAttribute('srcset')).toBe('blob:fake 2x'));
      expect(drawer.mock.calls[0][0].source).toMatchObject({ type: 'image/png' });
    } finally {
      spent?.();
    }
  });

  it('marks what it shows for the export', async () => {
    const waiting = vi.fn<Drawer>(() => new Promise(() => {}));
    drawnWith(waiting, [
      <ImageView key="none" title="None" />,
      <ImageView key="loading" image={{ mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data: Buffer.from(SVG).toString('base64') }} title="Loading" />,
      <ImageView key="shown" image={{ mode: 'embedded', name: 'a.png', mimeType: 'image/png', data: TINY_PNG }} title="Shown" />,
    ]);
    await settle();
    expect([...document.querySelectorAll('[data-picture]')].map((element) => element.getAttribute('data-picture'))).toEqual(['empty', 'loading', 'shown']);
  });

  it('shows a live picture in the frame that drew it, has it drawn again when the frame is lost, and ends it when the card goes', async () => {
    const fetched = vi.spyOn(globalThis, 'fetch').mockRejectedValue(new TypeError('Failed to fetch'));
    const displays: { attached: (HTMLElement | null)[]; released: boolean; lose(): void }[] = [];
    const live = vi.fn<Drawer>(async () => {
      const lost = new Set<() => void>();
      const display = { attached: [] as (HTMLElement | null)[], released: false, lose: () => [...lost].forEach((listener) => listener()) };
      displays.push(display);
      const view = {
        attach: (holder: HTMLElement | null) => (display.attached.push(holder), !display.released),
        onLost: (listener: () => void) => (lost.add(listener), () => lost.delete(listener)),
        release: () => void (display.released = true),
      };
      return { live: view, width: 40, height: 20 };
    });
    const view = drawnWith(live, <ImageView image={{ mode: 'link', path: 'https://example.com/kept.svg' }} title="Pic" />);
    await vi.waitFor(() => expect(displays[0]?.attached).toEqual([query('[data-picture="live"]')]));

    act(() => displays[0].lose());
    await vi.waitFor(() => expect(displays[1]?.attached).toEqual([query('[data-picture="live"]')]));
    expect(displays[0].released).toBe(true);
    expect(live.mock.calls.map(([request]) => request.source)).toEqual([{ url: 'https://example.com/kept.svg' }, { url: 'https://example.com/kept.svg' }]);

    view.unmount();
    expect(displays[1]).toMatchObject({ released: true });
    fetched.mockRestore();
  });

  it.each<[string, () => Promise<Response>, boolean]>([
    ['keeps it from other sites', () => Promise.reject(new TypeError('Failed to fetch')), true],
    ['answers that it is gone', async () => new Response('', { status: 404 }), false],
  ])('leaves a web picture whose server %s to the drawer by its address (%#)', async (_name, answer, drawn) => {
    const fetched = vi.spyOn(globalThis, 'fetch').mockImplementation(answer);
    const drawer = fakeDrawer();
    drawnWith(drawer, <ImageView image={{ mode: 'link', path: 'https://example.com/kept.svg' }} title="Pic" />);
    await vi.waitFor(() => expect(document.querySelector('[data-picture="shown"], [data-picture="failed"]')).not.toBeNull());
    expect(drawer.mock.calls.map(([request]) => request.source)).toEqual(drawn ? [{ url: 'https://example.com/kept.svg' }] : []);
    fetched.mockRestore();
  });

  it('says a picture cannot be shown when its drawing fails, and asks nothing more of the drawer', async () => {
    const drawer = fakeDrawer(true);
    drawnWith(drawer, <ImageView image={{ mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data: Buffer.from(SVG).toString('base64') }} title="Pic" />);
    await vi.waitFor(() => expect(query('.image-placeholder').textContent).toBe('Unable to display image'));
    await settle();
    expect(drawer).toHaveBeenCalledTimes(1);
    expect(URL.createObjectURL).not.toHaveBeenCalled();
  });

  it.each<[string, string, string, boolean]>([
    ['a bitmap', 'a.png', 'image/png', true],
    ['an SVG', 'a.svg', 'image/svg+xml', false],
  ])('shows a browser file of %s bound to the exact link, drawn unless the engine may decode it, and releases its URL', async (_name, name, type, direct) => {
    const bytes = direct ? Buffer.from(TINY_PNG, 'base64') : Buffer.from(SVG);
    const file = new File([bytes], name, { type });
    const drawer = fakeDrawer();
    const view = drawnWith(drawer, <ImageView image={{ mode: 'link', path: `C:/pics/${name}` }} title="Pic" />, new Map([[`C:/pics/${name}`, file]]));
    await vi.waitFor(() => expect(document.querySelector('img')).not.toBeNull());
    expect(query<HTMLImageElement>('img').getAttribute(direct ? 'src' : 'srcset')).toBe(direct ? 'blob:fake' : 'blob:fake 2x');
    expect(drawer).toHaveBeenCalledTimes(direct ? 0 : 1);
    view.unmount();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:fake');
  });

  it('reads a web picture in a browser without credentials or referrer before anything decodes it', async () => {
    const fetched = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(SVG, { headers: { 'content-type': 'image/svg+xml' } }));
    const drawer = fakeDrawer();
    drawnWith(drawer, <ImageView image={{ mode: 'link', path: 'https://example.com/a.svg' }} title="Pic" />);
    await vi.waitFor(() => expect(document.querySelector('img')).not.toBeNull());
    expect(fetched.mock.calls[0][0]).toBe('https://example.com/a.svg');
    expect(fetched.mock.calls[0][1]).toMatchObject({ credentials: 'omit', referrerPolicy: 'no-referrer' });
    expect(drawer.mock.calls[0][0].source).toMatchObject({ type: 'image/svg+xml' });
    fetched.mockRestore();
  });

  it('fetches a web bitmap once for the cards linking it, and shows it under one address', async () => {
    const fetched = vi.spyOn(globalThis, 'fetch').mockImplementation(async () => new Response(Buffer.from(TINY_PNG, 'base64'), { headers: { 'content-type': 'image/png' } }));
    drawnWith(fakeDrawer(), [1, 2, 3].map((card) => <ImageView key={card} image={{ mode: 'link', path: 'https://example.com/shared.png' }} title="Pic" />));
    await vi.waitFor(() => expect(document.querySelectorAll('img')).toHaveLength(3));
    expect(fetched).toHaveBeenCalledTimes(1);
    expect(URL.createObjectURL).toHaveBeenCalledTimes(1);
    fetched.mockRestore();
  });

  it('says so when a web picture cannot be read, or a shown picture cannot be decoded', async () => {
    const fetched = vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('', { status: 404 }));
    render(<ImageView image={{ mode: 'link', path: 'https://example.com/gone.png' }} title="Pic" />);
    await vi.waitFor(() => expect(query('.image-placeholder').textContent).toBe('Unable to display image'));
    fetched.mockRestore();
    cleanup();
    render(<ImageView image={{ mode: 'embedded', name: 'a.png', mimeType: 'image/png', data: TINY_PNG }} title="Pic" />);
    act(() => {
      query('img').dispatchEvent(new Event('error'));
    });
    expect(query('.image-placeholder').textContent).toBe('Unable to display image');
  });
});

describe('LinkedText in a browser', () => {
  it('refuses to open a file link and lets a web link follow its address', () => {
    const reportError = vi.fn();
    render(
      <ImageContext value={context({ reportError })}>
        <LinkedText text="[notes](C:/docs/a.txt) and https://example.com/x." />
      </ImageContext>,
    );
    const [fileLink, webLink] = [...document.querySelectorAll('a')];
    expect([fileLink.getAttribute('href'), fileLink.getAttribute('role'), fileLink.tabIndex, fileLink.title]).toEqual([null, 'link', 0, 'C:/docs/a.txt']);
    expect([webLink.textContent, webLink.target, webLink.rel]).toEqual(['https://example.com/x', '_blank', 'noopener noreferrer']);

    const fileClick = new MouseEvent('click', { bubbles: true, cancelable: true });
    act(() => {
      fileLink.dispatchEvent(fileClick);
    });
    expect(fileClick.defaultPrevented).toBe(true);
    expect((reportError.mock.calls[0][0] as Error).message).toBe('请在桌面客户端打开本地文件链接。');

    const webClick = new MouseEvent('click', { bubbles: true, cancelable: true });
    webLink.addEventListener('click', (event) => event.preventDefault()); // keep jsdom from navigating
    act(() => {
      webLink.dispatchEvent(webClick);
    });
    expect(reportError).toHaveBeenCalledTimes(1);
  });
});

describe('ImageEditor', () => {
  const embedded: ImageReference = { mode: 'embedded', name: 'a.png', mimeType: 'image/png', data: 'iVBORw==', path: 'https://example.com/a.png' };

  function setField(text: string) {
    const input = query<HTMLInputElement>('.image-editor-field input');
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }

  it('falls back to the current path when the field is cleared and embedding is switched off', async () => {
    const onChange = vi.fn();
    render(<ImageEditor value={embedded} onChange={onChange} />);
    expect(query('.image-editor-status').textContent).toBe('Embedded a.png');
    setField('');
    click(query('[aria-label="Embed image in project"]'));
    await settle();
    expect(onChange).toHaveBeenCalledWith({ mode: 'link', path: 'https://example.com/a.png' });
  });

  it('asks for a link before switching off an embedded image that has none', () => {
    const reportError = vi.fn();
    const { path: _path, ...withoutPath } = embedded as Extract<ImageReference, { mode: 'embedded' }>;
    render(
      <ImageContext value={context({ reportError })}>
        <ImageEditor value={withoutPath} onChange={vi.fn()} />
      </ImageContext>,
    );
    click(query('[aria-label="Embed image in project"]'));
    expect((reportError.mock.calls[0][0] as Error).message).toBe('取消嵌入前请填写图片链接。');
  });

  it('uses a typed link, keeping link mode, and clears', async () => {
    const onChange = vi.fn();
    render(<ImageEditor onChange={onChange} />);
    const toggle = query<HTMLButtonElement>('[aria-label="Embed image in project"]');
    expect(toggle.disabled).toBe(true);
    setField(' /srv/pic.png ');
    expect(toggle.disabled).toBe(false);
    click(query('button[type="submit"]'));
    await settle();
    expect(onChange).toHaveBeenCalledWith({ mode: 'link', path: '/srv/pic.png' });
  });

  it('reports an invalid link without changing the image', async () => {
    const onChange = vi.fn();
    const reportError = vi.fn();
    render(
      <ImageContext value={context({ reportError })}>
        <ImageEditor value={{ mode: 'link', path: '/a.png' }} onChange={onChange} />
      </ImageContext>,
    );
    setField('ftp://host/a.png');
    click(query('button[type="submit"]'));
    await settle();
    expect(onChange).not.toHaveBeenCalled();
    expect((reportError.mock.calls[0][0] as Error).message).toBe('请输入本地图片路径、共享路径或 HTTP/HTTPS 图片地址。');
    click(query('[aria-label="Clear image"]'));
    expect(onChange).toHaveBeenCalledWith(undefined);
  });
});
