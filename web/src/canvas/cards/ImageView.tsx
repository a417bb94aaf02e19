import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { isDesktop } from '../../host';
import { translate, translateMessage, useLanguage } from '../../i18n';
import { classifyLink, type ImageReference } from '../../model/links';
import { useDrawer } from '../pictures/drawerContext';
import { DRAW_PRIORITY, queueOf, type WantedDrawing } from '../pictures/drawQueue';
import { directBlob, drawnImageOf, srcSetOf, type DirectBitmap, type DrawnImage, type PictureMaterial } from '../pictures/shown';
import { releaseShownUrl, shownUrl } from '../pictures/shownUrls';
import { isLive, type LivePicture, type PictureSource } from '../pictures/types';
import { holdWebPicture } from '../pictures/webPicture';
import { LivePictureView } from '../pictures/LivePictureView';
import { reserveDirect } from './directBudget';
import { useImageContext } from './imageContext';
import { embeddedMaterial, fileMaterial, readLocalMaterial } from './imageFiles';
import { PICTURE_STATE, type PictureState } from './pictureState';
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

/** A read that started: its material, and what lets go of what it holds. */
interface Reading {
  material: Promise<PictureMaterial>;
  release?: () => void;
}

/** Where the picture comes from: material known at once, material read first, or a message. */
type Source =
  | { kind: 'none' }
  | { kind: 'material'; material: PictureMaterial }
  | { kind: 'read'; key: string | File; read: () => Reading }
  | { kind: 'error'; message: string };

/** The error text a failed read shows: the host's own text when it gave one. */
export function loadErrorText(error: unknown): string {
  if (typeof error === 'string' && error !== '') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return READ_FAILED;
}

/**
 * A web picture in a browser, fetched once for every card showing it. One
 * whose server keeps it from other sites (the fetch itself fails) is left to
 * the drawer by its address, which may show it live; one that cannot be had
 * shows as one that fails to decode, as the engine showed it.
 */
function readWebPicture(url: string): Reading {
  const held = holdWebPicture(url);
  const material = held.picture.then(fileMaterial, (error: unknown) =>
    error instanceof TypeError ? { draw: { url } } : Promise.reject(new Error(DISPLAY_FAILED)),
  );
  return { material, release: held.release };
}

function sourceOf(image: ImageReference | undefined, projectPath: string | undefined, browserFiles: ReadonlyMap<string, File>): Source {
  if (!image) return { kind: 'none' };
  if (image.mode === 'embedded') return { kind: 'material', material: embeddedMaterial(image) };
  const link = classifyLink(image.path);
  if (!link) return { kind: 'error', message: READ_FAILED };
  // Web pictures are never handed to the engine by address: the host fetches
  // and draws them on the desktop, a browser page reads them first.
  if (link.kind === 'web') {
    if (isDesktop) return { kind: 'material', material: { draw: { url: link.value } } };
    return { kind: 'read', key: link.value, read: () => readWebPicture(link.value) };
  }
  // The host reads a local file: its bytes reach the page only when the page may decode them itself.
  if (isDesktop) return { kind: 'read', key: image.path, read: () => readLocalMaterial(image.path, projectPath) };
  const file = browserFiles.get(image.path);
  if (file) return { kind: 'read', key: file, read: () => ({ material: fileMaterial(file) }) };
  return { kind: 'error', message: IMAGE_PREVIEW_HINT };
}

/** Reads the material of a source that must be read first; restarts when the reference, the resolved path or file, or the project path changes. */
function useReadMaterial(source: Source, image: ImageReference | undefined, projectPath: string | undefined) {
  const key = source.kind === 'read' ? source.key : undefined;
  const [read, setRead] = useState<{ key: unknown; image?: ImageReference; projectPath?: string; material?: PictureMaterial; error?: string }>();
  useEffect(() => {
    if (source.kind !== 'read') return;
    let current = true;
    const reading = source.read();
    reading.material.then(
      (material) => current && setRead({ key, image, projectPath, material }),
      (error: unknown) => current && setRead({ key, image, projectPath, error: loadErrorText(error) }),
    );
    return () => {
      // A superseded read is ignored.
      current = false;
      reading.release?.();
    };
    // The source is a function of these.
  }, [key, image, projectPath]);
  return read && read.key === key && read.image === image && read.projectPath === projectPath ? read : undefined;
}

/**
 * A bitmap the engine decodes itself while the page's budget for such bitmaps
 * allows: its address, or `refused` when past the budget (it is drawn then).
 */
function useDirect(direct: DirectBitmap | undefined): { direct: DirectBitmap; url?: string; refused?: boolean } | undefined {
  const [state, setState] = useState<{ direct: DirectBitmap; url?: string; refused?: boolean }>();
  useEffect(() => {
    if (!direct) return;
    const release = reserveDirect(direct.pixels);
    if (!release) {
      setState({ direct, refused: true });
      return;
    }
    const made = direct.url === undefined ? shownUrl(directBlob(direct)) : undefined;
    setState({ direct, url: direct.url ?? made });
    return () => {
      release();
      if (made) releaseShownUrl(made);
    };
  }, [direct]);
  return direct && state?.direct === direct ? state : undefined;
}

const roomKey = (room: PictureRoom) => `${room.box.width}x${room.box.height}`;

interface Drawing {
  draw: PictureSource;
  image?: DrawnImage;
  live?: LivePicture;
  room?: string;
  /** The room whose drawing failed last. */
  tried?: PictureRoom;
  failed?: boolean;
}

/**
 * A drawing of the source for the room the card gives it, through the page's
 * drawing queue, drawn again when the room changes or wants more pixels; a
 * sharper drawing that fails keeps the one shown.
 */
function useDrawing(draw: PictureSource | undefined, room: PictureRoom | undefined, inView: boolean) {
  const queue = queueOf(useDrawer());
  const [drawing, setDrawing] = useState<Drawing>();
  const current = draw && drawing?.draw === draw ? drawing : undefined;
  const shown = current?.image ?? current?.live;
  const roomWanted = room && (!shown || current?.room !== roomKey(room) || (current.image && current.image.scale < room.scale)) ? room : undefined;
  // A picture whose drawing failed is tried again for another room, or in the
  // same room at a smaller scale (fewer pixels may fit the limit it ran past).
  const tried = current?.tried;
  const wanted = roomWanted && !(tried && roomKey(tried) === roomKey(roomWanted) && roomWanted.scale >= tried.scale) ? roomWanted : undefined;
  const wantedKey = wanted ? `${roomKey(wanted)}@${wanted.scale}` : '';
  const priority = inView ? DRAW_PRIORITY.inView : DRAW_PRIORITY.hidden;
  const priorityNow = useRef(priority);
  priorityNow.current = priority;
  const wantedNow = useRef<WantedDrawing>(undefined);
  useEffect(() => {
    if (!draw || !wanted) return;
    let active = true;
    const key = roomKey(wanted);
    const failed = () => setDrawing((kept) => (kept?.draw === draw && (kept.image || kept.live) ? { ...kept, tried: wanted } : { draw, tried: wanted, failed: true }));
    const asked = queue.want({ source: draw, box: wanted.box, scale: wanted.scale }, priorityNow.current);
    wantedNow.current = asked;
    asked.result.then(async (result) => {
      if (!active) return isLive(result) ? result.live.release() : undefined;
      if (isLive(result)) return setDrawing({ draw, live: result, room: key });
      const image = await drawnImageOf(result, wanted.scale);
      if (active) setDrawing({ draw, image, room: key });
      else releaseShownUrl(image.url);
    }).catch(() => active && failed());
    return () => {
      active = false;
      asked.drop();
      if (wantedNow.current === asked) wantedNow.current = undefined;
    };
    // Drawn again for the source and the wanted room only.
  }, [draw, wantedKey, queue]);
  useEffect(() => wantedNow.current?.setPriority(priority), [priority]);
  // A drawing's object URL lives until another replaces it or the view goes.
  const url = current?.image?.url;
  useEffect(() => (url ? () => releaseShownUrl(url) : undefined), [url]);
  // So does a live picture's frame; one lost with its process is drawn again.
  const live = current?.live?.live;
  useEffect(() => {
    if (!live) return;
    const stop = live.onLost(() => setDrawing((kept) => (kept?.live?.live === live ? { draw: kept.draw } : kept)));
    return () => {
      stop();
      live.release();
    };
  }, [live]);
  return current;
}

function ImageViewImpl({ image, title }: ImageViewProps) {
  useLanguage();
  const { projectPath, browserFiles } = useImageContext();
  const [room, measure, inView] = usePictureRoom();
  const source = useMemo(() => sourceOf(image, projectPath, browserFiles), [image, projectPath, browserFiles]);
  const read = useReadMaterial(source, image, projectPath);

  let material: PictureMaterial | undefined;
  let error: string | undefined;
  if (source.kind === 'material') material = source.material;
  else if (source.kind === 'error') error = source.message;
  else if (read) ({ material, error } = read);

  const direct = useDirect(material && 'direct' in material ? material.direct : undefined);
  // Past the page's budget a bitmap is drawn at its card's size like any other picture.
  const refused = direct?.refused ? direct.direct : undefined;
  const refusedSource = useMemo(() => (refused ? (refused.drawn ?? { bytes: refused.bytes, type: refused.type }) : undefined), [refused]);
  const drawing = useDrawing(material && 'draw' in material ? material.draw : refusedSource, room, inView);

  let url: string | undefined;
  let drawn: DrawnImage | undefined;
  if (direct?.url) url = direct.url;
  else if (drawing?.image) ({ url } = drawn = drawing.image);

  const [broken, setBroken] = useState<string>();
  if (url && broken !== url) {
    return (
      <img
        ref={measure}
        className="image-picture"
        data-picture={PICTURE_STATE.shown}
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
  if (drawing?.live && !url) return <LivePictureView ref={measure} picture={drawing.live} title={title} data-picture={PICTURE_STATE.live} />;
  let text: string;
  let state: PictureState;
  // A picture that fails to decode, or whose drawing failed or ran past a limit.
  if (url || drawing?.failed) [text, state] = [translate(DISPLAY_FAILED), PICTURE_STATE.failed];
  else if (error !== undefined) [text, state] = [translateMessage(error), PICTURE_STATE.failed];
  else if (image) [text, state] = [translate('正在加载图片…'), PICTURE_STATE.loading];
  else [text, state] = [translate('在属性面板添加图片'), PICTURE_STATE.empty];
  return (
    <div ref={measure} className="image-placeholder" data-picture={state}>
      {text}
    </div>
  );
}

export const ImageView = memo(ImageViewImpl);
