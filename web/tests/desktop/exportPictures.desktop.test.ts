// The PNG export in the real editor, with pictures drawn by the host: its
// dialog opens while a picture of the canvas is still coming, and the image,
// rendered later, holds that picture and one far outside the view.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { afterEach, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { bigPng, ORDINARY_FILL, ORDINARY_SVG } from '../../src/model/hostilePictures.testing';
import type { ImageReference } from '../../src/model/links';
import { answerDialog, findMainWindow, launchEditor, loopbackServer, pause, waitFor, xdotool, type Editor } from './harness';

const HELD_FILL = [200, 40, 160] as const;
/** The file menu's trigger in the 1440 by 900 window. */
const FILE_MENU = { x: 1220, y: 30 };
const FAR_FILL = [40, 80, 200] as const;

const cleanups: (() => unknown)[] = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

interface PictureServer {
  url: string;
  /** Whether held.png was asked for. */
  asked(): boolean;
  /** Answers held.png. */
  release(): void;
}

/** A loopback server whose held.png is answered only once released. */
async function pictureServer(): Promise<PictureServer> {
  let answer: (() => void) | undefined;
  const server = await loopbackServer((request, response) => {
    if (request.url !== '/held.png') return void response.writeHead(404).end();
    answer = () => {
      response.writeHead(200, { 'Content-Type': 'image/png' });
      response.end(bigPng(200, 200, HELD_FILL));
    };
  });
  cleanups.push(server.close);
  return { url: server.url, asked: () => answer !== undefined, release: () => answer?.() };
}

/** How many pixels of an 8-bit, non-interlaced RGB or RGBA PNG are `rgb`, give or take a little. */
function pixelsOf(png: Buffer, rgb: readonly number[], tolerance = 8): number {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const [depth, type, , , interlace] = png.subarray(24, 29);
  if (depth !== 8 || (type !== 2 && type !== 6) || interlace !== 0) throw new Error(`unexpected PNG: depth ${depth}, type ${type}, interlace ${interlace}`);
  const channels = type === 6 ? 4 : 3;
  const chunks: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const data = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  let previous = Buffer.alloc(stride);
  let count = 0;
  for (let y = 0; y < height; y++) {
    const filter = data[y * (stride + 1)];
    const row = Buffer.from(data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? row[x - channels] : 0;
      const up = previous[x];
      const corner = x >= channels ? previous[x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const [toLeft, toUp, toCorner] = [Math.abs(up - corner), Math.abs(left - corner), Math.abs(left + up - 2 * corner)];
        predicted = toLeft <= toUp && toLeft <= toCorner ? left : toUp <= toCorner ? up : corner;
      }
      row[x] = (row[x] + predicted) & 0xff;
    }
    for (let x = 0; x < stride; x += channels) if (rgb.every((channel, c) => Math.abs(channel - row[x + c]) <= tolerance)) count += 1;
    previous = row;
  }
  return count;
}

const embeddedSvg = (svg: string): ImageReference => ({ mode: 'embedded', name: 'picture.svg', mimeType: 'image/svg+xml', data: Buffer.from(svg).toString('base64') });

it('opens the export dialog while a web picture is still coming, and the image it renders holds it and a picture outside the view', async () => {
  const pictures = await pictureServer();
  const editor: Editor = await launchEditor();
  cleanups.push(() => editor.stop());
  const driver = automationDriver(editor.automation);
  const send = (body: object) => driver.send(body, 60_000) as Promise<{ ok: boolean; code?: string }>;
  const card = (id: string, at: { x: number; y: number }, image: ImageReference) => ({ op: 'node.create', id, kind: 'image', title: id, at, imageSize: { width: 220, height: 220 }, image });
  const far = ORDINARY_SVG.replace('#00A050', `rgb(${FAR_FILL.join(',')})`);
  expect(
    await send(
      plan(
        { op: 'project.new', name: 'Pictures' },
        card('near', { x: 20, y: 20 }, embeddedSvg(ORDINARY_SVG)),
        card('held', { x: 300, y: 20 }, { mode: 'link', path: `${pictures.url}/held.png` }),
        card('far', { x: 2000, y: 1400 }, embeddedSvg(far)),
        { op: 'view.viewport', x: 0, y: 0, zoom: 1 },
      ),
    ),
  ).toMatchObject({ ok: true });
  await waitFor(() => pictures.asked() || undefined, 'the host asking for the held picture');

  // The file menu's trigger at the header's right opens the menu on its first item; End goes to its last, Help; above are Settings, then the export.
  const window = await findMainWindow();
  await xdotool('windowfocus', '--sync', window);
  await xdotool('mousemove', '--window', window, String(FILE_MENU.x), String(FILE_MENU.y), 'click', '1');
  await pause(300);
  for (const key of ['End', 'Up', 'Up', 'Return']) await xdotool('key', '--window', window, key);
  // A dialog of the editor holds automation off: the export dialog is open.
  const deadline = Date.now() + 60_000;
  while ((await send(plan({ op: 'project.status' }))).code !== 'APP_BUSY') {
    if (Date.now() > deadline) throw new Error('no export dialog');
    await pause(100);
  }

  // Its export button has the focus; the render waits for the held picture.
  await xdotool('key', '--window', window, 'Return');
  await pause(500);
  pictures.release();
  const path = join(editor.home, 'pictures.png');
  await answerDialog('Export PNG', ['ctrl+a'], path);
  const png = await waitFor(() => {
    try {
      return readFileSync(path);
    } catch {
      return undefined;
    }
  }, 'the exported image');
  // Each picture fills most of its card's room at the export's scale of 2.
  for (const [name, fill] of [
    ['near', ORDINARY_FILL],
    ['held', HELD_FILL],
    ['far', FAR_FILL],
  ] as const)
    expect(pixelsOf(png, fill), name).toBeGreaterThan(100 * 100);
});
