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

const LINK_PATTERN =
  /\[([^\]\r\n]+)\]\((?:<([^>\r\n]+)>|([^)\r\n]+))\)|(?:(?:https?|file):\/\/|mailto:)[^\s<>"，。！？；、]+/gi;
const TRAILING_PUNCTUATION = /[.,!;:)]+$/;
// A bare link whose punctuation strip ate into its scheme is no link at all
// (otherwise "http://." would turn into a relative file named "http").
const BARE_LINK_START = /^(?:(?:https?|file):\/\/|mailto:)./i;

export function splitLinks(text: string): TextSegment[] {
  const segments: TextSegment[] = [];
  let plainStart = 0;
  for (const match of text.matchAll(LINK_PATTERN)) {
    const start = match.index;
    const label = match[1];
    let candidate: string;
    let end: number;
    if (label !== undefined) {
      candidate = match[2] ?? match[3] ?? '';
      end = start + match[0].length;
    } else {
      candidate = match[0].replace(TRAILING_PUNCTUATION, '');
      end = start + candidate.length;
      if (!BARE_LINK_START.test(candidate)) continue;
    }
    const link = classifyLink(candidate);
    if (!link) continue;
    if (start > plainStart) segments.push({ text: text.slice(plainStart, start) });
    segments.push({ text: label ?? candidate, link });
    plainStart = end;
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
