// What makes two drawings the same: the picture's content and the room it is
// drawn for. Bytes are known by their SHA-256 (computed once per byte array),
// a web picture by its address, a local file the host reads by its path as
// the card links it, with the project it is relative to; without a digest there is no key, and every
// request draws on its own.
import type { PictureBox, PictureSource } from './types';

const digests = new WeakMap<Uint8Array, Promise<string | undefined>>();

const hex = (buffer: ArrayBuffer) => [...new Uint8Array(buffer)].map((byte) => byte.toString(16).padStart(2, '0')).join('');

/** A media type without its parameters, lower case. */
const mediaType = (type: string) => type.split(';')[0].trim().toLowerCase();

/** The content key of a picture, or undefined when none can be had. */
export function contentKey(source: PictureSource): Promise<string | undefined> {
  if ('url' in source) return Promise.resolve(`url ${source.url}`);
  if ('path' in source) return Promise.resolve(`path ${JSON.stringify([source.path, source.projectPath ?? null])}`);
  let digest = digests.get(source.bytes);
  if (!digest) {
    const subtle = globalThis.crypto?.subtle;
    digest = subtle ? subtle.digest('SHA-256', source.bytes as BufferSource).then(hex, () => undefined) : Promise.resolve(undefined);
    digests.set(source.bytes, digest);
  }
  const type = mediaType(source.type);
  return digest.then((value) => value && `sha256 ${value} ${type}`);
}

export const boxKey = (box: PictureBox) => `${box.width}x${box.height}`;
