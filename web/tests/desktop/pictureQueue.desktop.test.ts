// The editor's drawing of pictures, in the real editor, while requests keep
// coming through the automation folder: pictures that run to their limit or
// web addresses that never answer hold up no other request; they do not keep
// an ordinary picture waiting; a drawing nobody wants any more is ended, and
// nothing the editor started outlives it; pictures of hundreds of megapixels
// show, drawn smaller, with the editor and all it started under 2 GB at once,
// as do many large local files.
import { randomUUID } from 'node:crypto';
import { closeSync, mkdirSync, openSync, readFileSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { createEmptyProject, createTaskNode, DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import { FOREIGN_ATTRIBUTE_SVG, hugePng, ORDINARY_FILL, ORDINARY_SVG, pngChunk } from '../../src/model/hostilePictures.testing';
import type { ImageReference } from '../../src/model/links';
import type { GraphNode, ProjectDocument } from '../../src/model/records';
import { serializeProject } from '../../src/model/write';
import {
  commandName,
  CPU_PAINTING,
  findMainWindow,
  launchEditor,
  loopbackServer,
  pause,
  pixelsOfColour,
  processesMarked,
  processTree,
  treeResidentMegabytes,
  waitFor,
  windowImage,
  type Editor,
} from './harness';

const cleanups: (() => unknown)[] = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

/** An answer within this while pictures draw is an answer as without them. */
const ANSWER_MS = 1_000;
/** The largest wait for an answer allowed while costly pictures are drawn. */
const GAP_MS = 3_000;
const STATUS_EVERY_MS = 250;
const MEMORY_BOUND_MB = 2048;
/**
 * An ordinary picture behind hung web links shows within this of being
 * placed: the links hold no drawing turn.
 */
const ORDINARY_WITHIN_MS = 10_000;
/**
 * Behind 20 runaway SVGs it shows once each has had its first try: half a
 * second of processor time, four at a time, each ending only its own engine
 * process.
 * Generous, as a busy machine doubles that: without first tries, four at a
 * time ran to the full limit of 5 s each, 25 s in all before the ordinary
 * picture had a turn, and each runaway's engine started anew.
 */
const ORDINARY_BEHIND_RUNAWAYS_MS = 25_000;
/** How long drawings that are no longer wanted, or whose editor is gone, may take to end. */
const ENDED_WITHIN_MS = 3_000;
/** Most clock ticks an idle web process of a drawing server spends in a second; a runaway's spends about 100. */
const IDLE_TICKS_A_SECOND = 20;
/** What the drawing program is called in the process table (names are cut to 15 characters). */
const DRAWING_PROGRAM = 'kelvaris-pictur';

interface Reply {
  ok: boolean;
  results?: { value: any }[];
}

/** A picture that runs to the drawing's limit; `index` makes each differ in its bytes, so none shares another's drawing. */
const runaway = (index: number) => FOREIGN_ATTRIBUTE_SVG.replace('</svg>', `<!-- ${index} --></svg>`);

/** Starts the editor with a mark in its environment, which everything it starts inherits. */
async function started() {
  const mark = `KELVARIS_TEST_RUN=${randomUUID()}`;
  const [name, value] = mark.split('=');
  const editor: Editor = await launchEditor([], { ...CPU_PAINTING, [name]: value });
  cleanups.push(() => editor.stop());
  const folder = join(editor.home, 'pictures');
  mkdirSync(folder);
  const driver = automationDriver(editor.automation);
  // Generous: what the test asserts is the time it measures, not the driver's timeout.
  const send = (body: object, bound = 60_000) => driver.send(body, bound) as Promise<Reply>;
  return { editor, mark, folder, send, pid: editor.process.pid!, window: await findMainWindow() };
}

/** Card places in rows of `columns`, cards 220 units square, 240 apart. */
const place = (index: number, columns: number) => ({ x: 20 + (index % columns) * 240, y: 20 + Math.floor(index / columns) * 240 });

/** A new project of image cards in rows of `columns`, seen at `zoom` on the canvas alone. */
const placing = (images: ImageReference[], columns: number, zoom: number) =>
  plan(
    { op: 'project.new', name: 'Pictures' },
    { op: 'view.set', focus: true, inspectorVisible: false },
    ...images.map((image, index) => ({ op: 'node.create', id: `card-${index}`, kind: 'image', title: `p${index}`, at: place(index, columns), imageSize: { width: 220, height: 220 }, image })),
    { op: 'view.viewport', x: 0, y: 0, zoom },
  );

/** The drawing programs running for the editor `pid`. */
const drawings = (pid: number) => processTree(pid).filter((member) => commandName(member)?.startsWith(DRAWING_PROGRAM));

/** The drawing programs the editor `pid` started itself: its drawing servers, and drawings of one picture. */
const drawingServers = (pid: number) => drawings(pid).filter((member) => parentOf(member) === pid);

/** Processor time `pid` has spent, in clock ticks (a hundredth of a second); 0 once it has ended. */
function processorTicks(pid: number): number {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

/** The parent of `pid`, or undefined once it has ended. */
function parentOf(pid: number): number | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return undefined;
  }
}

/** The editor `pid` and the processes below it that draw nothing: its web view's helpers. */
function ownProcesses(pid: number): Set<number> {
  const drawing = new Set(drawings(pid).flatMap(processTree));
  return new Set(processTree(pid).filter((member) => !drawing.has(member)));
}

/** `png` with a text chunk after its header: the same pixels in different bytes, so no card shares another's drawing. */
const noted = (png: Buffer, note: string) => Buffer.concat([png.subarray(0, 33), pngChunk('tEXt', Buffer.from(`Comment\0${note}`, 'latin1')), png.subarray(33)]);

/** A web server on the loopback that takes every request and never answers it. */
async function hungServer(): Promise<string> {
  const server = await loopbackServer(() => undefined);
  cleanups.push(server.close);
  return server.url;
}

interface Watch {
  /** Each status request's wait for its reply, in order. */
  waits: number[];
  /** The most the editor and everything below it held at once, in megabytes. */
  peakMb: number;
  /** Whether `until` was met before the time ran out. */
  met: boolean;
  /** Milliseconds from the start of watching until `until` was met. */
  metAfterMs: number;
}

/**
 * Sends a status request every 250 ms for `ms` milliseconds, or until `until`
 * answers true, timing each; reads the tree's memory each round.
 */
async function watch(send: (body: object) => Promise<Reply>, pid: number, ms: number, until: () => boolean = () => false): Promise<Watch> {
  const result: Watch = { waits: [], peakMb: 0, met: false, metAfterMs: Number.NaN };
  const started = performance.now();
  while (performance.now() - started < ms) {
    const sent = performance.now();
    expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);
    result.waits.push(performance.now() - sent);
    result.peakMb = Math.max(result.peakMb, treeResidentMegabytes(pid));
    if (until()) {
      result.met = true;
      result.metAfterMs = performance.now() - started;
      break;
    }
    await pause(sent + STATUS_EVERY_MS - performance.now());
  }
  return result;
}

/** Whether the window shows at least `pixels` pixels of the colour. */
const showing = (window: string, rgb: readonly number[], pixels: number) => () => pixelsOfColour(windowImage(window), rgb) >= pixels;

describe('pictures that never finish', () => {
  it('40 runaway pictures and 20 web links that never answer leave a save and a status request answering within a second', async () => {
    const web = await hungServer();
    const { editor, folder, send, pid } = await started();
    const nodes: GraphNode[] = [];
    for (let index = 0; index < 60; index += 1) {
      let path: string;
      if (index < 40) {
        writeFileSync(join(folder, `runaway-${index}.svg`), runaway(index));
        path = join(folder, `runaway-${index}.svg`);
      } else path = `${web}/hung-${index}.png`;
      const data = { ...DEFAULT_CUSTOM_NODE, title: `p${index}`, kind: 'image' as const, glyph: 'image' as const, image: { mode: 'link' as const, path }, imageSize: { width: 206, height: 190 } };
      nodes.push(createTaskNode(`card-${index}`, data, { x: 20 + (index % 10) * 218, y: 110 + Math.floor(index / 10) * 202 }));
    }
    const project: ProjectDocument = { ...createEmptyProject(), name: 'Pictures', nodes, viewport: { x: 0, y: 0, zoom: 0.5 } };
    const path = join(editor.home, 'pictures.kelvaris');
    const text = serializeProject(project, true);
    writeFileSync(path, text);
    expect((await send({ file: { op: 'open', path, document: JSON.parse(text) } })).ok).toBe(true);
    // The first answer after the open waits for the page to lay out its 60 cards, pictures or none:
    // 0.6-0.8 s with every core busy and no picture at all. It is the open's own time, so it gets the gap's bound.
    const settling = performance.now();
    expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);
    expect(performance.now() - settling, 'ms to the first answer after the open').toBeLessThan(GAP_MS);

    // Long enough for the web addresses to reach their time limit and the runaways to be drawn after them.
    const statusWaits: number[] = [];
    const saveWaits: number[] = [];
    let firstDrawingMs: number | undefined;
    const opened = performance.now();
    for (let round = 0; performance.now() - opened < 25_000; round += 1) {
      const sent = performance.now();
      const saving = round % 5 === 4;
      const reply = await send(saving ? { file: { op: 'save' } } : plan({ op: 'project.status' }));
      expect(reply.ok).toBe(true);
      (saving ? saveWaits : statusWaits).push(Math.round(performance.now() - sent));
      if (firstDrawingMs === undefined && drawings(pid).length > 0) firstDrawingMs = Math.round(performance.now() - opened);
      await pause(sent + STATUS_EVERY_MS - performance.now());
    }
    expect.soft(Math.max(...statusWaits), `status waits: ${statusWaits}`).toBeLessThan(ANSWER_MS);
    expect.soft(Math.max(...saveWaits), `save waits: ${saveWaits}`).toBeLessThan(ANSWER_MS);
    // The runaways were drawn meanwhile, or the waits above were measured without them.
    expect(firstDrawingMs, 'ms from the open to the first drawing program').toBeDefined();
  });

  const blockers = [
    { name: 'runaway pictures', web: false },
    { name: 'web links that never answer', web: true },
  ];
  it.each(blockers)('20 $name placed before an ordinary picture keep it waiting only for their first tries', async ({ web }) => {
    const address = web ? await hungServer() : '';
    const { folder, send, pid, window } = await started();
    const images: ImageReference[] = Array.from({ length: 20 }, (_, index) => {
      if (web) return { mode: 'link', path: `${address}/hung-${index}.svg` };
      writeFileSync(join(folder, `runaway-${index}.svg`), runaway(index));
      return { mode: 'link', path: join(folder, `runaway-${index}.svg`) };
    });
    writeFileSync(join(folder, 'ordinary.svg'), ORDINARY_SVG);
    images.push({ mode: 'link', path: join(folder, 'ordinary.svg') });
    // Seven to a row at 0.6: every card in view, the ordinary one last.
    expect((await send(placing(images, 7, 0.6))).ok).toBe(true);

    // The ordinary square fills 116 units of the card's picture box: 70 pixels a side at 0.6.
    const shown = await watch(send, pid, 60_000, showing(window, ORDINARY_FILL, 2_500));
    expect(shown.met).toBe(true);
    expect(shown.metAfterMs).toBeLessThan(web ? ORDINARY_WITHIN_MS : ORDINARY_BEHIND_RUNAWAYS_MS);
    expect(Math.max(...shown.waits), `status waits: ${shown.waits.map(Math.round)}`).toBeLessThan(GAP_MS);
  });
});

describe('drawings nobody waits for any more', () => {
  /** Eight cards of runaway pictures, placed in view; answers 1.5 s after the first drawing program for them started. */
  async function drawing() {
    const context = await started();
    const images: ImageReference[] = Array.from({ length: 8 }, (_, index) => {
      writeFileSync(join(context.folder, `slow-${index}.svg`), runaway(index));
      return { mode: 'link', path: join(context.folder, `slow-${index}.svg`) };
    });
    expect((await context.send(placing(images, 4, 1))).ok).toBe(true);
    await waitFor(() => (drawings(context.pid).length > 0 ? true : undefined), 'a drawing program', 30_000);
    await pause(1500);
    expect(drawings(context.pid).length).toBeGreaterThan(0);
    return context;
  }

  /**
   * Waits until no process with the mark is left but those `keep` accepts, or
   * the time is up, then watches a while longer, as a drawing that waited may
   * start once another ends; answers every other process seen meanwhile.
   */
  async function leftOver(mark: string, keep: (entry: { pid: number; comm: string }) => boolean): Promise<string[]> {
    const others = () => processesMarked(mark).filter((entry) => !keep(entry));
    const deadline = performance.now() + ENDED_WITHIN_MS;
    while (others().length > 0 && performance.now() < deadline) await pause(100);
    const seen = new Set<string>();
    for (const watchUntil = performance.now() + ENDED_WITHIN_MS; ; await pause(100)) {
      for (const entry of others()) seen.add(`${entry.pid} ${entry.comm}`);
      if (performance.now() > watchUntil) return [...seen];
    }
  }

  it('deleting the cards ends their drawings: their servers stay, and none of their web processes draws on', async () => {
    const { mark, send, pid } = await drawing();
    const servers = drawingServers(pid);
    expect((await send(plan({ op: 'node.delete', ids: Array.from({ length: 8 }, (_, index) => `card-${index}`) }))).ok).toBe(true);
    // The editor, its own web view's helpers and the servers kept warm stay; nothing else that drew for it does.
    const own = ownProcesses(pid);
    const kept = (entry: { pid: number }) => own.has(entry.pid) || servers.some((server) => processTree(server).includes(entry.pid));
    expect(await leftOver(mark, kept)).toEqual([]);
    // A runaway keeps its web process busy: none is.
    const webProcesses = servers.flatMap(processTree).filter((member) => commandName(member)?.startsWith('WebKitWebProces'));
    const before = webProcesses.map(processorTicks);
    await pause(1000);
    const spent = webProcesses.map((member, index) => processorTicks(member) - before[index]);
    expect(Math.max(...spent), `clock ticks each web process spent in a second: ${spent}`).toBeLessThan(IDLE_TICKS_A_SECOND);
    expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);
  });

  it('a drawing called off by a zoom ends in its drawing server, which stays and draws on', async () => {
    const { folder, send, pid, window } = await started();
    writeFileSync(join(folder, 'ordinary.svg'), ORDINARY_SVG);
    writeFileSync(join(folder, 'slow.svg'), runaway(0));
    expect((await send(placing([{ mode: 'link', path: join(folder, 'ordinary.svg') }], 4, 1))).ok).toBe(true);
    await waitFor(() => (showing(window, ORDINARY_FILL, 10_000)() ? true : undefined), 'the ordinary picture', 60_000);
    const servers = drawingServers(pid);
    expect(servers).toHaveLength(1);
    // The warm server takes the runaway, which is still drawn when the zoom calls it off.
    const slow = { op: 'node.create', id: 'card-1', kind: 'image', title: 'slow', at: place(1, 4), imageSize: { width: 220, height: 220 }, image: { mode: 'link', path: join(folder, 'slow.svg') } };
    expect((await send(plan(slow))).ok).toBe(true);
    await pause(1500);
    expect((await send(plan({ op: 'view.viewport', x: 0, y: 0, zoom: 3 }))).ok).toBe(true);
    // The ordinary picture is drawn again for the zoom, by a server kept warm.
    await waitFor(() => (showing(window, ORDINARY_FILL, 9 * 10_000)() ? true : undefined), 'the ordinary picture at zoom 3', 60_000);
    expect(drawingServers(pid)).toContain(servers[0]);
  });

  it('killing the editor ends every drawing program and what it started', async () => {
    const { editor, mark, pid } = await drawing();
    // The web view's own helpers end with the editor's connection, and the harness ends them in any case.
    const helpers = ownProcesses(pid);
    process.kill(pid, 'SIGKILL');
    await editor.exited;
    expect(await leftOver(mark, (entry) => helpers.has(entry.pid))).toEqual([]);
  });
});

describe('pictures of hundreds of megapixels', () => {
  const cases = [
    { name: 'two cards of a 16,384² one-bit PNG', count: 2, side: 16_384, oneBit: true, rgb: [255, 0, 200] },
    { name: 'eight cards of a 17,000² RGB PNG', count: 8, side: 17_000, oneBit: false, rgb: [40, 90, 250] },
  ];
  it.each(cases)('$name: each shows, drawn smaller, and the editor with all it started stays under 2 GB', async ({ count, side, oneBit, rgb }) => {
    const { folder, send, pid, window } = await started();
    const images: ImageReference[] = [];
    const png = await hugePng(side, side, rgb, oneBit);
    for (let index = 0; index < count; index += 1) {
      const file = join(folder, `huge-${index}.png`);
      writeFileSync(file, noted(png, `card ${index}`));
      images.push({ mode: 'link', path: file });
    }
    expect((await send(placing(images, 4, 1))).ok).toBe(true);

    // A square picture fills 116 units of the card's picture box at zoom 1.
    const shown = await watch(send, pid, 120_000, showing(window, rgb, count * 10_000));
    const after = await watch(send, pid, 2_000);
    expect(shown.met, `shown: ${pixelsOfColour(windowImage(window), rgb)} pixels`).toBe(true);
    expect(Math.max(shown.peakMb, after.peakMb)).toBeLessThan(MEMORY_BOUND_MB);
    expect(Math.max(...shown.waits, ...after.waits), `status waits: ${shown.waits.map(Math.round)}`).toBeLessThan(GAP_MS);
  });
});

describe('large local files', () => {
  /** Bytes past each file's picture. */
  const FILLER_BYTES = 60 * 1024 * 1024;

  /** A file of `head`, `FILLER_BYTES` of `filler`, then `tail`. */
  function padded(path: string, head: Buffer, filler: Buffer, tail = Buffer.alloc(0)) {
    const fd = openSync(path, 'w');
    try {
      writeSync(fd, head);
      writeSync(fd, filler);
      writeSync(fd, tail);
    } finally {
      closeSync(fd);
    }
  }

  it('30 cards of different 60 MB files keep the editor and all it started under 2 GB, and every request answering within a second', async () => {
    const { folder, send, pid, window } = await started();
    const rgb = [250, 120, 10];
    const png = await hugePng(64, 64, rgb);
    const images: ImageReference[] = [];
    // Half a small PNG followed by other bytes, half an SVG with a 60 MB comment; each differs from every other.
    const zeros = Buffer.alloc(FILLER_BYTES);
    const comment = Buffer.alloc(FILLER_BYTES, 'x');
    for (let index = 0; index < 30; index += 1) {
      const file = join(folder, index % 2 === 0 ? `padded-${index}.png` : `commented-${index}.svg`);
      if (index % 2 === 0) padded(file, noted(png, `card ${index}`), zeros);
      else padded(file, Buffer.from(`${ORDINARY_SVG.replace('</svg>', `<!-- ${index} `)}`), comment, Buffer.from(' --></svg>'));
      images.push({ mode: 'link', path: file });
    }
    expect((await send(placing(images, 6, 0.5))).ok).toBe(true);
    // The first answer after placing waits for the page to lay out its cards, as after an open.
    const settling = performance.now();
    expect((await send(plan({ op: 'project.status' }))).ok).toBe(true);
    expect(performance.now() - settling, 'ms to the first answer after placing').toBeLessThan(GAP_MS);

    // Each PNG is shown at its own size, 64 units: 32 pixels a side at 0.5.
    const shown = await watch(send, pid, 120_000, showing(window, rgb, 15 * 800));
    // Long enough for the SVGs to be drawn or fail after the PNGs.
    const after = await watch(send, pid, 20_000);
    const waits = [...shown.waits, ...after.waits];
    expect.soft(Math.max(shown.peakMb, after.peakMb)).toBeLessThan(MEMORY_BOUND_MB);
    expect.soft(Math.max(...waits), `status waits: ${waits.map(Math.round)}`).toBeLessThan(ANSWER_MS);
    expect(shown.met, `shown: ${pixelsOfColour(windowImage(window), rgb)} pixels`).toBe(true);
  });
});
