// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import type { ImageReference } from '../../model/links';
import { costlyPictures, longEntitySvg, NESTED_ENTITY_SVG, ordinaryPictures, SHORT_ENTITY_SVG } from '../../model/svgSamples.testing';
import { cleanup, click, query, render } from '../../ui/render.testing';
import { ImageContext, type ImageContextValue } from './imageContext';
import { ImageEditor } from './ImageEditor';
import { ImageView } from './ImageView';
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

describe('ImageView', () => {
  it.each<[string, ImageReference | undefined, string]>([
    ['no image', undefined, 'Add an image in the properties panel'],
    ['a local file in a browser', { mode: 'link', path: 'C:/pics/a.png' }, 'Choose a local image in Properties to preview it'],
  ])('shows a placeholder for %s', (_name, image, text) => {
    render(<ImageView image={image} title="Pic" />);
    expect(query('.image-placeholder').textContent).toBe(text);
  });

  it('shows embedded data and web links directly, without a referrer', () => {
    const view = render(<ImageView image={{ mode: 'embedded', name: 'a.png', mimeType: 'image/png', data: 'iVBORw==' }} title="Pic" />);
    expect(query<HTMLImageElement>('img').src).toBe('data:image/png;base64,iVBORw==');
    view.rerender(<ImageView image={{ mode: 'link', path: 'https://example.com/a.png' }} title="Pic" />);
    const image = query<HTMLImageElement>('img');
    expect([image.src, image.alt, image.getAttribute('referrerpolicy'), image.getAttribute('draggable')]).toEqual(['https://example.com/a.png', 'Pic', 'no-referrer', 'false']);
  });

  it('previews a browser file bound to the exact link and releases its URL when unmounted', async () => {
    const file = new File(['x'], 'a.png', { type: 'image/png' });
    const view = render(
      <ImageContext value={context({ browserFiles: new Map([['C:/pics/a.png', file]]) })}>
        <ImageView image={{ mode: 'link', path: 'C:/pics/a.png' }} title="Pic" />
      </ImageContext>,
    );
    await settle();
    expect(query<HTMLImageElement>('img').getAttribute('src')).toBe('blob:fake');
    expect(URL.createObjectURL).toHaveBeenCalledWith(file);
    view.unmount();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:fake');
  });

  it('says so when a picture cannot be decoded', () => {
    render(<ImageView image={{ mode: 'link', path: 'https://example.com/broken.png' }} title="Pic" />);
    act(() => {
      query('img').dispatchEvent(new Event('error'));
    });
    expect(query('.image-placeholder').textContent).toBe('Unable to display image');
  });
});

describe('ImageView with SVGs that ask for more work than the page can give', () => {
  const pictures: [name: string, svg: string, shown: boolean][] = [
    ['entities nested ten deep', NESTED_ENTITY_SVG, false],
    ['a long entity referenced many times', longEntitySvg(), false],
    ['a few short entities, as drawing programs write them', SHORT_ENTITY_SVG, true],
    ...costlyPictures().map(([name, svg]): [string, string, boolean] => [name, svg, false]),
    ...ordinaryPictures().map(([name, svg]): [string, string, boolean] => [name, svg, true]),
  ];

  /** Waits until the card has read the picture: it shows the picture or a placeholder other than the loading one. */
  async function outcome(): Promise<string> {
    await vi.waitFor(() => expect(document.querySelector('.image-placeholder')?.textContent).not.toBe('Loading image…'));
    const image = document.querySelector<HTMLImageElement>('img');
    return image ? `picture ${image.getAttribute('src')!.slice(0, 26)}` : `placeholder ${query('.image-placeholder').textContent}`;
  }

  it.each(pictures)('embedded, %s: shown only when the work stays bounded', async (_name, svg, shown) => {
    const data = Buffer.from(svg).toString('base64');
    render(<ImageView image={{ mode: 'embedded', name: 'a.svg', mimeType: 'image/svg+xml', data }} title="Pic" />);
    // The embedded picture itself is shown, through its data URL.
    expect(await outcome()).toBe(shown ? 'picture data:image/svg+xml;base64,' : 'placeholder Unable to display image');
  });

  it.each(pictures)('a browser file, %s: shown only when the work stays bounded', async (_name, svg, shown) => {
    const file = new File([svg], 'a.svg', { type: 'image/svg+xml' });
    render(
      <ImageContext value={context({ browserFiles: new Map([['a.svg', file]]) })}>
        <ImageView image={{ mode: 'link', path: 'a.svg' }} title="Pic" />
      </ImageContext>,
    );
    expect(await outcome()).toBe(shown ? 'picture blob:fake' : 'placeholder Unable to display image');
    // A refused picture never gets an address the page could load.
    expect(vi.mocked(URL.createObjectURL).mock.calls.length).toBe(shown ? 1 : 0);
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
