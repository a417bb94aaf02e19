import { isSpace } from './whitespace';
import { z } from 'zod';

export const IMAGE_MIME_TYPES = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  avif: 'image/avif',
  svg: 'image/svg+xml',
  ico: 'image/x-icon',
} as const;

export type ImageMimeType = (typeof IMAGE_MIME_TYPES)[keyof typeof IMAGE_MIME_TYPES];

const MIME_TYPES: readonly ImageMimeType[] = [...new Set(Object.values(IMAGE_MIME_TYPES))];
const MIME_BY_EXTENSION: ReadonlyMap<string, ImageMimeType> = new Map(Object.entries(IMAGE_MIME_TYPES));

export interface LinkTarget {
  kind: 'file' | 'web';
  value: string;
}

export interface TextSegment {
  text: string;
  link?: LinkTarget;
}

export const IMAGE_PATH_MESSAGE = '请输入本地图片路径、共享路径或 HTTP/HTTPS 图片地址。';

function isMimeType(value: string): value is ImageMimeType {
  return (MIME_TYPES as readonly string[]).includes(value);
}

export function imageMimeType(fileName: string, givenType?: string): ImageMimeType | undefined {
  if (givenType !== undefined && isMimeType(givenType)) return givenType;
  const dot = fileName.lastIndexOf('.');
  return MIME_BY_EXTENSION.get(fileName.slice(dot + 1).toLowerCase());
}

const CONTROL_CHARACTER = /[\u0000-\u001f\u007f]/;
const FILE_PATH_START = /^(?:[a-z]:[\\/]|\\\\|\/)/i;
const URL_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

export function classifyLink(text: string): LinkTarget | undefined {
  const trimmed = text.trim();
  if (trimmed === '' || CONTROL_CHARACTER.test(trimmed)) return undefined;
  if (FILE_PATH_START.test(trimmed) || !URL_SCHEME.test(trimmed)) return { kind: 'file', value: trimmed };
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return undefined;
  }
  const hasCredentials = url.username !== '' || url.password !== '';
  switch (url.protocol) {
    case 'http:':
    case 'https:':
    case 'mailto:':
      return hasCredentials ? undefined : { kind: 'web', value: url.href };
    case 'file:':
      // An empty "?" or "#" leaves search and hash empty but still sits in the
      // serialisation, so the serialised form is what is checked.
      return hasCredentials || url.href.includes('?') || url.href.includes('#')
        ? undefined
        : { kind: 'file', value: url.href };
    default:
      return undefined;
  }
}

// Link scanning is hand-written rather than one regular expression: the
// expression backtracks quadratically on runs such as "[[[[" or "[a](", which a
// pasted comment can hold. Every step below is constant time per character.

const BARE_PREFIXES = ['https://', 'http://', 'file://', 'mailto:'];
const BARE_STOPS = new Set([...'<>"，。！？；、'].map((char) => char.charCodeAt(0)));
const TRAILING = new Set([...'.,!;:)'].map((char) => char.charCodeAt(0)));


/** For every index, the first index at or after it holding one of the stop characters or a line break (or the length). */
function nextStops(text: string, stop: string): Int32Array {
  const next = new Int32Array(text.length + 1);
  next[text.length] = text.length;
  for (let index = text.length - 1; index >= 0; index -= 1) {
    const char = text[index];
    next[index] = char === stop || char === '\r' || char === '\n' ? index : next[index + 1];
  }
  return next;
}

/** ASCII-only case-insensitive prefix test, as a scheme is matched. */
function startsWithAscii(text: string, index: number, prefix: string): boolean {
  if (index + prefix.length > text.length) return false;
  for (let offset = 0; offset < prefix.length; offset += 1) {
    let code = text.charCodeAt(index + offset);
    if (code >= 0x41 && code <= 0x5a) code += 0x20;
    if (code !== prefix.charCodeAt(offset)) return false;
  }
  return true;
}

interface LinkMatch {
  /** End of the whole match; scanning resumes here. */
  end: number;
  label?: string;
  address: string;
}

interface Stops {
  bracket: Int32Array;
  angle: Int32Array;
  paren: Int32Array;
}

/** "[label](<address>)" or "[label](address)" at index. */
function matchLabelled(text: string, index: number, stops: Stops): LinkMatch | undefined {
  const close = stops.bracket[index + 1];
  if (close === index + 1 || text[close] !== ']' || text[close + 1] !== '(') return undefined;
  const label = text.slice(index + 1, close);
  const open = close + 2;
  if (text[open] === '<') {
    const angle = stops.angle[open + 1];
    if (angle > open + 1 && text[angle] === '>' && text[angle + 1] === ')') {
      return { end: angle + 2, label, address: text.slice(open + 1, angle) };
    }
  }
  if (open >= text.length) return undefined;
  const paren = stops.paren[open];
  if (paren === open || text[paren] !== ')') return undefined;
  return { end: paren + 1, label, address: text.slice(open, paren) };
}

/** A bare http, https, file or mailto link at index, without its trailing punctuation. */
function matchBare(text: string, index: number): LinkMatch | undefined {
  const prefix = BARE_PREFIXES.find((candidate) => startsWithAscii(text, index, candidate));
  if (!prefix) return undefined;
  const bodyStart = index + prefix.length;
  let end = bodyStart;
  while (end < text.length) {
    const code = text.charCodeAt(end);
    if (isSpace(code) || BARE_STOPS.has(code)) break;
    end += 1;
  }
  if (end === bodyStart) return undefined;
  let address = end;
  while (address > index && TRAILING.has(text.charCodeAt(address - 1))) address -= 1;
  // A strip that ate into the scheme leaves no link ("http://." is no file named "http").
  if (address <= bodyStart) return { end, address: '' };
  return { end, address: text.slice(index, address) };
}

export function splitLinks(text: string): TextSegment[] {
  const segments: TextSegment[] = [];
  if (text === '') return segments;
  const stops: Stops = {
    bracket: nextStops(text, ']'),
    angle: nextStops(text, '>'),
    paren: nextStops(text, ')'),
  };
  let plainStart = 0;
  let index = 0;
  while (index < text.length) {
    const match = (text[index] === '[' ? matchLabelled(text, index, stops) : undefined) ?? matchBare(text, index);
    if (!match) {
      index += 1;
      continue;
    }
    const link = match.address === '' ? undefined : classifyLink(match.address);
    if (link) {
      if (index > plainStart) segments.push({ text: text.slice(plainStart, index) });
      segments.push({ text: match.label ?? match.address, link });
      plainStart = match.label === undefined ? index + match.address.length : match.end;
    }
    index = match.end;
  }
  if (plainStart < text.length) segments.push({ text: text.slice(plainStart) });
  return segments;
}

function isImagePath(path: string): boolean {
  const target = classifyLink(path);
  if (!target) return false;
  return target.kind === 'file' || target.value.startsWith('http:') || target.value.startsWith('https:');
}

export const imagePathSchema = z.string().trim().refine(isImagePath, { error: IMAGE_PATH_MESSAGE });

const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;

const base64Schema = z.string().refine((value) => value.length % 4 === 0 && BASE64.test(value), {
  error: 'Invalid base64 data',
});

// Both forms are strict: an image reference with keys it does not know is refused.
export const imageReferenceSchema = z.discriminatedUnion('mode', [
  z.strictObject({ mode: z.literal('link'), path: imagePathSchema }),
  z.strictObject({
    mode: z.literal('embedded'),
    name: z.string(),
    mimeType: z.enum(MIME_TYPES as [ImageMimeType, ...ImageMimeType[]]),
    data: base64Schema,
    path: imagePathSchema.optional(),
  }),
]);

export type ImageReference = z.infer<typeof imageReferenceSchema>;
