// The document of a live picture's frame: the picture alone, as an <img> laid
// out by the card's rules in a frame the size of the card's room, on nothing.
// The frame runs no script, so the document holds only markup and a style.
import type { PictureSource } from './types';

const escapeAttribute = (text: string) => text.replace(/[&<>"']/g, (letter) => `&#${letter.charCodeAt(0)};`);

/** A content type as a data: URL states it; anything else is left to the engine to sniff. */
const MEDIA_TYPE = /^[a-z0-9][a-z0-9!#$&^_.+-]*\/[a-z0-9][a-z0-9!#$&^_.+-]*$/i;

function base64(bytes: Uint8Array): string {
  let text = '';
  // In slices, as one call's arguments are bounded.
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

/** Where the frame's <img> loads the picture from: its bytes as a data: URL, or its web address. */
export function liveAddress(source: PictureSource): string {
  if ('url' in source) return source.url;
  const type = source.type.split(';')[0].trim();
  return `data:${MEDIA_TYPE.test(type) ? type : 'application/octet-stream'};base64,${base64(source.bytes)}`;
}

const STYLE =
  ':root{color-scheme:normal}html,body{margin:0;width:100%;height:100%;overflow:hidden;background:transparent}' +
  'body{display:flex;align-items:center;justify-content:center}' +
  'img{display:block;max-width:100%;max-height:100%;object-fit:contain;border-radius:6px}';

export function liveDocument(source: PictureSource): string {
  return (
    '<!doctype html><html><head><meta charset="utf-8"><meta name="referrer" content="no-referrer">' +
    `<style>${STYLE}</style></head><body><img alt="" referrerpolicy="no-referrer" src="${escapeAttribute(liveAddress(source))}"></body></html>`
  );
}
