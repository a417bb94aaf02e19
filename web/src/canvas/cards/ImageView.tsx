import { memo, useEffect, useState } from 'react';
import { isDesktop } from '../../host';
import { translate, translateMessage, useLanguage } from '../../i18n';
import { classifyLink, type ImageReference } from '../../model/links';
import { pictureBlobRefused } from '../../model/pictureBytes';
import { useImageContext } from './imageContext';
import { embeddedImageUrl, embeddedPictureRefused, readLocalImage } from './imageFiles';
import './cards.css';
import './image.css';

export const IMAGE_PREVIEW_HINT = '在属性面板选择本地图片以预览';
const READ_FAILED = '无法读取图片';

export interface ImageViewProps {
  image?: ImageReference;
  title: string;
}

type Source =
  | { kind: 'none' }
  | { kind: 'url'; url: string }
  | { kind: 'refused' }
  | { kind: 'desktop-file'; path: string }
  | { kind: 'browser-file'; file: File }
  | { kind: 'error'; message: string };

/** A read picture: bytes to show through an object URL, or a picture the engine must not decode. */
type Picture = { blob: Blob } | { refused: true };

/** A desktop path's or a browser file's bytes, read before the engine may decode them. */
async function loadPicture(key: string | File, projectPath: string | undefined): Promise<Picture> {
  const blob = typeof key === 'string' ? await readLocalImage(key, projectPath) : key;
  return (await pictureBlobRefused(blob)) ? { refused: true } : { blob };
}

/** The error text a failed read shows: the host's own text when it gave one. */
export function loadErrorText(error: unknown): string {
  if (typeof error === 'string' && error !== '') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return READ_FAILED;
}

function ImageViewImpl({ image, title }: ImageViewProps) {
  useLanguage();
  const { projectPath, browserFiles } = useImageContext();
  const link = image?.mode === 'link' ? classifyLink(image.path) : undefined;
  const boundFile = image?.mode === 'link' ? browserFiles.get(image.path) : undefined;

  let source: Source;
  if (!image) source = { kind: 'none' };
  // Checked as it is drawn, once per reference, so a picture that passes shows at once.
  else if (image.mode === 'embedded') source = embeddedPictureRefused(image) ? { kind: 'refused' } : { kind: 'url', url: embeddedImageUrl(image) };
  else if (!link) source = { kind: 'error', message: READ_FAILED };
  else if (link.kind === 'web') source = { kind: 'url', url: link.value };
  else if (isDesktop) source = { kind: 'desktop-file', path: image.path };
  else if (boundFile) source = { kind: 'browser-file', file: boundFile };
  else source = { kind: 'error', message: IMAGE_PREVIEW_HINT };

  const loadKey = source.kind === 'desktop-file' ? source.path : source.kind === 'browser-file' ? source.file : undefined;
  const [loaded, setLoaded] = useState<{ key: unknown; image?: ImageReference; projectPath?: string; url?: string; error?: string; refused?: boolean }>();
  const [broken, setBroken] = useState<string>();

  // Restarts when the reference, the resolved path or file, or the project path changes.
  useEffect(() => {
    if (loadKey === undefined) return;
    let current = true;
    let url: string | undefined;
    loadPicture(loadKey, projectPath).then(
      (picture) => {
        if (!current) return;
        if ('blob' in picture) url = URL.createObjectURL(picture.blob);
        setLoaded({ key: loadKey, image, projectPath, ...('refused' in picture ? { refused: true } : { url }) });
      },
      (error: unknown) => {
        if (current) setLoaded({ key: loadKey, image, projectPath, error: loadErrorText(error) });
      },
    );
    return () => {
      // A superseded load is ignored and its object URL released.
      current = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [loadKey, image, projectPath]);

  const fresh = loaded && loaded.key === loadKey && loaded.image === image && loaded.projectPath === projectPath ? loaded : undefined;
  let url: string | undefined;
  let error: string | undefined;
  let refused: boolean | undefined;
  if (source.kind === 'url') url = source.url;
  else if (source.kind === 'error') error = source.message;
  else if (source.kind === 'refused') refused = true;
  else if (fresh) ({ url, error, refused } = fresh);

  if (url && broken !== url) {
    return (
      <img
        className="image-picture"
        src={url}
        alt={title}
        draggable={false}
        referrerPolicy="no-referrer"
        onError={() => setBroken(url)}
      />
    );
  }
  let text: string;
  // A picture the engine must not decode shows as one that failed to.
  if (url || refused) text = translate('无法显示图片');
  else if (error !== undefined) text = translateMessage(error);
  else if (image) text = translate('正在加载图片…');
  else text = translate('在属性面板添加图片');
  return <div className="image-placeholder">{text}</div>;
}

export const ImageView = memo(ImageViewImpl);
