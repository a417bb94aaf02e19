// Reading image bytes for the canvas and embedding them into a reference.
import { invokeCommand } from '../../host';
import { classifyLink, imageMimeType, imageReferenceSchema, type ImageReference } from '../../model/links';
import { base64Bytes } from '../../model/dataUrls';
import { hostRead } from '../pictures/hostDrawer';
import { materialOf, type PictureMaterial } from '../pictures/shown';

export const EMPTY_IMAGE_MESSAGE = '图片文件为空或格式不受支持。';
export const EMBED_FAILED_MESSAGE = '无法嵌入图片。';

/** Reads a local image through the host; the answer is an ArrayBuffer or a list of byte values. */
export async function readLocalImage(target: string, projectPath?: string): Promise<Blob> {
  const bytes = await invokeCommand<ArrayBuffer | number[]>('read_image_path', { target, projectPath });
  const body = bytes instanceof ArrayBuffer ? bytes : Uint8Array.from(bytes);
  return new Blob([body], { type: imageMimeType(target) ?? '' });
}

/**
 * What the page may show of a local file on the desktop. The host reads it
 * and hands the page its bytes only when they are a bitmap small enough to
 * decode here; those whose header does not prove them cheap, and everything
 * else, the host draws from the file itself. `release` calls a read still
 * under way off.
 */
export function readLocalMaterial(path: string, projectPath?: string): { material: Promise<PictureMaterial>; release(): void } {
  const file = projectPath === undefined ? { path } : { path, projectPath };
  const abort = new AbortController();
  let settled = false;
  const material = hostRead(file, abort.signal).then((read): PictureMaterial => {
    settled = true;
    if (read.kind === 'draw') return { draw: file };
    const material = materialOf(read.bytes, imageMimeType(path) ?? '');
    return 'direct' in material ? { direct: { ...material.direct, drawn: file } } : { draw: file };
  });
  material.catch(() => (settled = true));
  return { material, release: () => settled || abort.abort() };
}

function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error(EMBED_FAILED_MESSAGE)));
    reader.onerror = () => reject(new Error(EMBED_FAILED_MESSAGE));
    reader.readAsDataURL(file);
  });
}

/** An embedded reference holding the file's bytes. */
export async function embedImageFile(file: Blob, name: string, path?: string): Promise<ImageReference> {
  const mimeType = imageMimeType(name, file.type);
  if (!mimeType || file.size === 0) throw new Error(EMPTY_IMAGE_MESSAGE);
  const url = await readDataUrl(file);
  const candidate: Record<string, unknown> = { mode: 'embedded', name, mimeType, data: url.slice(url.indexOf(',') + 1) };
  if (path !== undefined) candidate.path = path;
  const parsed = imageReferenceSchema.safeParse(candidate);
  if (!parsed.success) throw new Error(EMPTY_IMAGE_MESSAGE);
  return parsed.data;
}

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The file name a link points at, for naming an embedded copy. */
export function linkFileName(target: string): string {
  let path: string;
  if (classifyLink(target)?.kind === 'web' || /^file:/i.test(target)) {
    try {
      path = new URL(target).pathname;
    } catch {
      path = target;
    }
  } else {
    path = target.replace(/\\/g, '/');
  }
  const segment = path.slice(path.lastIndexOf('/') + 1);
  return segment === '' ? 'image' : decode(segment);
}

export type EmbeddedImage = Extract<ImageReference, { mode: 'embedded' }>;

/** A data URL for an embedded reference. */
export function embeddedImageUrl(reference: EmbeddedImage): string {
  return `data:${reference.mimeType};base64,${reference.data}`;
}

// References are immutable, so a picture shown again (a card scrolled back into view) is decoded once.
const embeddedMaterials = new WeakMap<EmbeddedImage, PictureMaterial>();

/** What the page may show of an embedded picture: a bitmap the engine decodes from the reference's data URL, or a source only a drawer may read. */
export function embeddedMaterial(reference: EmbeddedImage): PictureMaterial {
  let material = embeddedMaterials.get(reference);
  if (!material) {
    material = materialOf(base64Bytes(reference.data), reference.mimeType, embeddedImageUrl(reference));
    embeddedMaterials.set(reference, material);
  }
  return material;
}

/** What the page may show of a read file or fetched picture. */
export async function fileMaterial(picture: Blob | { bytes: Uint8Array; type: string }): Promise<PictureMaterial> {
  if (!(picture instanceof Blob)) return materialOf(picture.bytes, picture.type);
  return materialOf(new Uint8Array(await picture.arrayBuffer()), picture.type);
}
