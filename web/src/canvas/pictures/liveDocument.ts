// The document of a live picture's frame: the picture alone, as an <img> laid
// out by the card's rules in a frame the size of the card's room, on nothing.
// The frame runs no script, so the document holds only markup and a style.
import type { LivePicture } from './types';

const escapeAttribute = (text: string) => text.replace(/[&<>"']/g, (letter) => `&#${letter.charCodeAt(0)};`);

const STYLE =
  ':root{color-scheme:normal}html,body{margin:0;width:100%;height:100%;overflow:hidden;background:transparent}' +
  'body{display:flex;align-items:center;justify-content:center}' +
  'img{display:block;max-width:100%;max-height:100%;object-fit:contain;border-radius:6px}';

export function liveDocument(source: LivePicture['live']): string {
  return (
    '<!doctype html><html><head><meta charset="utf-8"><meta name="referrer" content="no-referrer">' +
    `<style>${STYLE}</style></head><body><img alt="" referrerpolicy="no-referrer" src="${escapeAttribute(source.url)}"></body></html>`
  );
}
