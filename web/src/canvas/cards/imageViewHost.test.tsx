// @vitest-environment jsdom
// The image card on the desktop, where the host answers a linked file's bytes.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { invokeCommand } from '../../host';
import { setLanguage } from '../../i18n';
import { costlyPictures, longEntitySvg, NESTED_ENTITY_SVG, ordinaryPictures, SHORT_ENTITY_SVG } from '../../model/svgSamples.testing';
import { cleanup, query, render } from '../../ui/render.testing';
import { ImageView } from './ImageView';

vi.mock('../../host', async (original) => ({ ...(await original<typeof import('../../host')>()), isDesktop: true, invokeCommand: vi.fn() }));

beforeEach(() => {
  setLanguage('en');
  URL.createObjectURL = vi.fn(() => 'blob:fake');
  URL.revokeObjectURL = vi.fn();
});
afterEach(cleanup);

it.each<[name: string, path: string, content: string, shown: boolean]>([
  ['an SVG with entities nested ten deep', '/pictures/nested.svg', NESTED_ENTITY_SVG, false],
  ['an SVG with a long entity referenced many times', 'pictures/long.SVG', longEntitySvg(), false],
  ['an SVG with a few short entities', '/pictures/short.svg', SHORT_ENTITY_SVG, true],
  // The engine decodes a .png as a bitmap whatever it holds, so it is not read here.
  ['a .png file holding such SVG text', '/pictures/nested.png', NESTED_ENTITY_SVG, true],
  ...costlyPictures().map(([name, svg], index): [string, string, string, boolean] => [`an SVG of ${name}`, `/pictures/costly-${index}.svg`, svg, false]),
  ...ordinaryPictures().map(([name, svg], index): [string, string, string, boolean] => [`an SVG of ${name}`, `/pictures/ordinary-${index}.svg`, svg, true]),
])('a linked local file, %s, is shown only when the engine may decode it', async (_name, path, content, shown) => {
  // The host's raw answer as the list of byte values it may also arrive as.
  vi.mocked(invokeCommand).mockResolvedValue([...new TextEncoder().encode(content)]);
  render(<ImageView image={{ mode: 'link', path }} title="Pic" />);
  await vi.waitFor(() => expect(document.querySelector('.image-placeholder')?.textContent).not.toBe('Loading image…'));
  expect(invokeCommand).toHaveBeenCalledWith('read_image_path', { target: path, projectPath: undefined });
  if (shown) expect(query<HTMLImageElement>('img').getAttribute('src')).toBe('blob:fake');
  else expect(query('.image-placeholder').textContent).toBe('Unable to display image');
  expect(vi.mocked(URL.createObjectURL).mock.calls.length).toBe(shown ? 1 : 0);
});
