import { memo, useEffect, useMemo, useState } from 'react';
import { isDesktop } from '../../host';
import { translate, translateMessage, useLanguage } from '../../i18n';
import { classifyLink, type ImageReference } from '../../model/links';
import { useDrawer } from '../pictures/drawerContext';
import { drawnImage, srcSetOf, type DrawnImage, type PictureMaterial } from '../pictures/shown';
import { fetchWebPicture } from '../pictures/webPicture';
import { useImageContext } from './imageContext';
import { embeddedDrawSource, embeddedImageUrl, fileMaterial, readLocalImage } from './imageFiles';
import { usePictureRoom, type PictureRoom } from './pictureRoom';
import './cards.css';
import './image.css';

export const IMAGE_PREVIEW_HINT = '在属性面板选择本地图片以预览';
const READ_FAILED = '无法读取图片';
const DISPLAY_FAILED = '无法显示图片';

export interface ImageViewProps {
  image?: ImageReference;
  title: string;
}

/** Where the picture comes from: an address the engine may load, material known at once, material read first, or a message. */
type Source =
  | { kind: 'none' }
  | { kind: 'url'; url: string }
  | { kind: 'material'; material: PictureMaterial }
  | { kind: 'read'; key: string | File; read: () => Promise<PictureMaterial> }
  | { kind: 'error'; message: string };

/** The error text a failed read shows: the host's own text when it gave one. */
export function loadErrorText(error: unknown): string {
  if (typeof error === 'string' && error !== '') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return READ_FAILED;
}

function sourceOf(image: ImageReference | undefined, projectPath: string | undefined, browserFiles: ReadonlyMap<string, File>): Source {
  if (!image) return { kind: 'none' };
  if (image.mode === 'embedded') {
    const material = embeddedDrawSource(image);
    return material ? { kind: 'material', material } : { kind: 'url', url: embeddedImageUrl(image) };
  }
  const link = classifyLink(image.path);
  if (!link) return { kind: 'error', message: READ_FAILED };
  // Web pictures are never handed to the engine by address: the host fetches
  // and draws them on the desktop, a browser page reads them first.
  if (link.kind === 'web') {
    if (isDesktop) return { kind: 'material', material: { draw: { url: link.value } } };
    // A picture that cannot be fetched shows as one that fails to decode, as the engine showed it.
    const read = () => fetchWebPicture(link.value).catch(() => Promise.reject(new Error(DISPLAY_FAILED)));
    return { kind: 'read', key: link.value, read: async () => fileMaterial(await read()) };
  }
  if (isDesktop) return { kind: 'read', key: image.path, read: async () => fileMaterial(await readLocalImage(image.path, projectPath)) };
  const file = browserFiles.get(image.path);
  if (file) return { kind: 'read', key: file, read: () => fileMaterial(file) };
  return { kind: 'error', message: IMAGE_PREVIEW_HINT };
}

/** Reads the material of a source that must be read first; restarts when the reference, the resolved path or file, or the project path changes. */
function useReadMaterial(source: Source, image: ImageReference | undefined, projectPath: string | undefined) {
  const key = source.kind === 'read' ? source.key : undefined;
  const [read, setRead] = useState<{ key: unknown; image?: ImageReference; projectPath?: string; material?: PictureMaterial; error?: string }>();
  useEffect(() => {
    if (source.kind !== 'read') return;
    let current = true;
    source.read().then(
      (material) => current && setRead({ key, image, projectPath, material }),
      (error: unknown) => current && setRead({ key, image, projectPath, error: loadErrorText(error) }),
    );
    return () => {
      // A superseded read is ignored.
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the source is a function of these
  }, [key, image, projectPath]);
  return read && read.key === key && read.image === image && read.projectPath === projectPath ? read : undefined;
}

/** An object URL for bytes the engine may decode, released when they change or the view goes. */
function useObjectUrl(blob: Blob | undefined): string | undefined {
  const [made, setMade] = useState<{ blob: Blob; url: string }>();
  useEffect(() => {
    if (!blob) return;
    const url = URL.createObjectURL(blob);
    setMade({ blob, url });
    return () => URL.revokeObjectURL(url);
  }, [blob]);
  return made && made.blob === blob ? made.url : undefined;
}

const roomKey = (room: PictureRoom) => `${room.box.width}x${room.box.height}`;

/**
 * A drawing of the material for the room the card gives it, drawn again when
 * the room changes or wants more pixels; a sharper drawing that fails keeps
 * the one shown.
 */
function useDrawing(material: PictureMaterial | undefined, room: PictureRoom | undefined) {
  const drawer = useDrawer();
  const draw = material && 'draw' in material ? material.draw : undefined;
  const [drawing, setDrawing] = useState<{ draw: object; image?: DrawnImage; room?: string; tried?: string; failed?: boolean }>();
  const current = draw && drawing?.draw === draw ? drawing : undefined;
  const roomWanted = room && (!current?.image || current.room !== roomKey(room) || current.image.scale < room.scale) ? room : undefined;
  // A picture whose drawing failed is tried again only for another room, not for another zoom.
  const wanted = roomWanted && current?.tried !== roomKey(roomWanted) ? roomWanted : undefined;
  const wantedKey = wanted ? `${roomKey(wanted)}@${wanted.scale}` : '';
  useEffect(() => {
    if (!draw || !wanted) return;
    const abort = new AbortController();
    drawnImage(drawer, { source: draw, box: wanted.box, scale: wanted.scale }, abort.signal).then(
      (image) => {
        if (abort.signal.aborted) URL.revokeObjectURL(image.url);
        else setDrawing({ draw, image, room: roomKey(wanted) });
      },
      () => {
        if (!abort.signal.aborted) setDrawing((kept) => (kept?.draw === draw && kept.image ? { ...kept, tried: roomKey(wanted) } : { draw, tried: roomKey(wanted), failed: true }));
      },
    );
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- drawn again for the material and the wanted room only
  }, [draw, wantedKey, drawer]);
  // A drawing's object URL lives until another replaces it or the view goes.
  const url = current?.image?.url;
  useEffect(() => (url ? () => URL.revokeObjectURL(url) : undefined), [url]);
  return current;
}

function ImageViewImpl({ image, title }: ImageViewProps) {
  useLanguage();
  const { projectPath, browserFiles } = useImageContext();
  const [room, measure] = usePictureRoom();
  const source = useMemo(() => sourceOf(image, projectPath, browserFiles), [image, projectPath, browserFiles]);
  const read = useReadMaterial(source, image, projectPath);

  let material: PictureMaterial | undefined;
  let error: string | undefined;
  if (source.kind === 'material') material = source.material;
  else if (source.kind === 'error') error = source.message;
  else if (read) ({ material, error } = read);

  const directUrl = useObjectUrl(material && 'direct' in material ? material.direct : undefined);
  const drawing = useDrawing(material, room);

  let url: string | undefined;
  let drawn: DrawnImage | undefined;
  if (source.kind === 'url') url = source.url;
  else if (directUrl) url = directUrl;
  else if (drawing?.image) ({ url } = drawn = drawing.image);

  const [broken, setBroken] = useState<string>();
  if (url && broken !== url) {
    return (
      <img
        ref={measure}
        className="image-picture"
        // A drawing is given by its density alone: a plain source would stand as a
        // second, 1x candidate and be chosen instead, at the bitmap's pixel size.
        src={drawn ? undefined : url}
        srcSet={drawn ? srcSetOf(drawn) : undefined}
        alt={title}
        draggable={false}
        referrerPolicy="no-referrer"
        onError={() => setBroken(url)}
      />
    );
  }
  let text: string;
  // A picture that fails to decode, or whose drawing failed or ran past a limit.
  if (url || drawing?.failed) text = translate(DISPLAY_FAILED);
  else if (error !== undefined) text = translateMessage(error);
  else if (image) text = translate('正在加载图片…');
  else text = translate('在属性面板添加图片');
  return (
    <div ref={measure} className="image-placeholder">
      {text}
    </div>
  );
}

export const ImageView = memo(ImageViewImpl);
