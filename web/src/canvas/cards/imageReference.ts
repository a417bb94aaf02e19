// Building an image reference from a typed path, optionally embedding its bytes.
import { classifyLink, IMAGE_PATH_MESSAGE, imagePathSchema, type ImageReference } from '../../model/links';
import { embedImageFile, linkFileName, readLocalImage } from './imageFiles';

export const WEB_IMAGE_MESSAGE = '无法读取链接图片以嵌入。请检查图片权限或选择本地图片。';
export const NO_BROWSER_FILE_MESSAGE = '请先选择用于此链接的本地图片。';
export const UNEMBED_NEEDS_LINK_MESSAGE = '取消嵌入前请填写图片链接。';
export const UNSUPPORTED_FILE_MESSAGE = '请选择受支持的图片文件。';

export interface ImageSources {
  desktop: boolean;
  projectPath?: string;
  browserFiles: ReadonlyMap<string, File>;
  fetch: typeof fetch;
  signal: AbortSignal;
}

function throwIfAborted(signal: AbortSignal): void {
  if (signal.aborted) throw signal.reason ?? new DOMException('Aborted', 'AbortError');
}

async function fetchWebImage(url: string, sources: ImageSources): Promise<Blob> {
  let response: Response;
  try {
    response = await sources.fetch(url, { credentials: 'omit', referrerPolicy: 'no-referrer', signal: sources.signal });
  } catch (error) {
    throwIfAborted(sources.signal);
    throw new Error(WEB_IMAGE_MESSAGE, { cause: error });
  }
  if (!response.ok) throw new Error(WEB_IMAGE_MESSAGE);
  try {
    return await response.blob();
  } catch (error) {
    throwIfAborted(sources.signal);
    throw new Error(WEB_IMAGE_MESSAGE, { cause: error });
  }
}

/**
 * A link reference for the path, or with `embed` an embedded copy of the image
 * it names. `file` is a browser file chosen for the path just now.
 */
export async function buildImageReference(
  path: string,
  embed: boolean,
  file: File | undefined,
  sources: ImageSources,
): Promise<ImageReference> {
  const parsed = imagePathSchema.safeParse(path);
  const target = parsed.success ? classifyLink(parsed.data) : undefined;
  if (!parsed.success || !target) throw new Error(IMAGE_PATH_MESSAGE);
  const link = parsed.data;
  if (!embed) return { mode: 'link', path: link };

  let bytes: Blob;
  let name = file?.name;
  if (target.kind === 'web') {
    bytes = await fetchWebImage(target.value, sources);
  } else if (sources.desktop) {
    bytes = await readLocalImage(link, sources.projectPath);
  } else {
    const chosen = file ?? sources.browserFiles.get(path) ?? sources.browserFiles.get(link);
    if (!chosen) throw new Error(NO_BROWSER_FILE_MESSAGE);
    bytes = chosen;
    name = chosen.name;
  }
  throwIfAborted(sources.signal);
  const reference = await embedImageFile(bytes, name ?? linkFileName(target.value), link);
  throwIfAborted(sources.signal);
  return reference;
}
