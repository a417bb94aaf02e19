// Images in the off-screen copy: web images from other origins are fetched and
// inlined so the rasteriser can draw them; any image that cannot be read is
// replaced by a note rather than failing the whole export.
import { translate } from '../../i18n';
import { fileMaterial } from '../cards/imageFiles';
import { platformDrawer } from '../pictures/drawerContext';
import { drawnImage, srcSetOf } from '../pictures/shown';
import type { Drawer } from '../pictures/types';

export const IMAGE_FETCH_TIMEOUT_MS = 6000;
const IMAGE_SELECTOR = '.image-node-body img';

/** True for a web image from another origin, which must be fetched and inlined. */
export function needsInlining(source: string, pageOrigin: string): boolean {
  if (!/^https?:/i.test(source)) return false;
  try {
    return new URL(source).origin !== pageOrigin;
  } catch {
    return false;
  }
}

async function fetchImage(source: string): Promise<Blob> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), IMAGE_FETCH_TIMEOUT_MS);
  try {
    const reply = await fetch(source, { referrerPolicy: 'no-referrer', signal: abort.signal });
    if (!reply.ok) throw new Error(`image request answered ${reply.status}`);
    // The time-out covers the body too: a server may stall after the headers.
    return await reply.blob();
  } finally {
    clearTimeout(timer);
  }
}

function placeholder(image: HTMLImageElement): void {
  const note = image.ownerDocument.createElement('span');
  note.className = 'image-placeholder';
  note.textContent = translate('导出时无法读取此图片');
  image.replaceWith(note);
}

async function prepareImage(image: HTMLImageElement, objectUrls: string[], pageOrigin: string, drawer: Drawer): Promise<void> {
  try {
    // The resolved address: a protocol-relative source is a web image too.
    const source = image.src;
    if (needsInlining(source, pageOrigin)) {
      // Fetched bytes reach the engine as the cards' do: a bounded bitmap as it is, anything else drawn.
      const material = await fileMaterial(await fetchImage(source));
      if ('direct' in material) {
        const url = URL.createObjectURL(material.direct);
        objectUrls.push(url);
        image.src = url;
      } else {
        const box = { width: image.clientWidth || image.width || 1, height: image.clientHeight || image.height || 1 };
        const drawn = await drawnImage(drawer, { source: material.draw, box, scale: 2 });
        objectUrls.push(drawn.url);
        image.removeAttribute('src');
        image.srcset = srcSetOf(drawn);
      }
    }
    await image.decode();
  } catch {
    placeholder(image);
  }
}

/**
 * Prepares every image of the node copies in the container, all at once.
 * Object URLs it creates are pushed onto `objectUrls` for the caller to release.
 */
export async function inlineExportImages(container: HTMLElement, objectUrls: string[], drawer: Drawer = platformDrawer): Promise<void> {
  const pageOrigin = container.ownerDocument.defaultView?.location.origin ?? '';
  const images = [...container.querySelectorAll<HTMLImageElement>(IMAGE_SELECTOR)];
  await Promise.all(images.map((image) => prepareImage(image, objectUrls, pageOrigin, drawer)));
}
