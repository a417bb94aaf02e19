// The editor page at scale, in headless Chromium: the built editor with a grid
// project (task nodes in rows of 100, each wired to the next) restored as the
// workspace draft, timed as a user meets it, 5,000 nodes against 50 in the same
// run. At zoom 1 the 50 nodes are laid out in rows of 10, so that the view
// holds the same cards at both sizes and the ratio is the cost of the nodes
// out of view (in a single row the view would hold a fifth of the cards):
// - first paint: from navigation to the first frame that shows the nodes in
//   their settled view, at zoom 1 and fitted to the view (medians of three
//   opens, the two pages opened in turn);
// - response: from an input to the painted frame that shows its result, for
//   selecting by click, an arrow-key nudge, undo, one keystroke in the
//   properties panel's node name and one move of a node drag (medians, the
//   inputs sent at the same spread of points within a frame on both pages),
//   at zoom 1 and fitted to the view;
// - frames: the gaps between painted frames while panning, zooming and
//   dragging a node, at zoom 1 and fitted; at zoom 1 once more with each
//   gesture waiting until the draft of the last change is stored, since that
//   one write of the whole project can take a frame of its own.
// It also reports how far a dragged node trails the pointer after the first
// move past the drag threshold, how long after an edit the workspace draft is
// in storage (also while the user keeps panning) and how often opening wrote
// it back. The responses and frames at 5,000 and 50 nodes are measured a
// second time with the page's CPU slowed 4 times, standing in for a slower or
// busy machine. Nothing is asserted.
import { afterAll, it } from 'vitest';
import type { Page } from '../web/tests/browser/harness';
import { browserSession } from '../web/tests/browser/harness';
import { gridProject, median, ms, ratio } from './generators';
import { draftLag, openEditor, response, throttleCpu, transformOf, type OpenEditor, type ScreenBox } from './editorPage';
import { frameTimes, pan, zoom, type FrameTimes, type Point } from './frames';

const BASELINE = 50;
const LARGE = 5_000;
const REPEATS = 7;
const AT_ORIGIN = { x: 40, y: 80, zoom: 1 };
/** Columns of the baseline grid at zoom 1, where the view holds about five columns of five rows. */
const BASELINE_COLUMNS_AT_ONE = 10;
/** The CPU slow-down of the headroom run. */
const THROTTLE = 4;

const session = browserSession();
const opened: Page[] = [];
afterAll(async () => {
  for (const page of opened) await page.context().close();
});

async function open(count: number, fitted: boolean, throttle = 1): Promise<OpenEditor> {
  const project = fitted ? gridProject(count) : gridProject(count, AT_ORIGIN, count === BASELINE ? BASELINE_COLUMNS_AT_ONE : undefined);
  const editor = await openEditor(session.browser, session.site.url, project);
  opened.push(editor.page);
  // Opened at full speed: the slow-down is for the responses and frames.
  if (throttle !== 1) await throttleCpu(editor.page, throttle);
  return editor;
}

async function close(editor: OpenEditor): Promise<void> {
  if (editor.errors.length > 0) throw new Error(`page errors: ${editor.errors.join('; ')}`);
  await editor.page.context().close();
  opened.splice(opened.indexOf(editor.page), 1);
}

async function centre(page: Page, selector: string): Promise<Point> {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not drawn`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** The centre of a card's title, where the user sees it (zoomed out, the cards are painted). */
async function titleCentre(page: Page, id: string): Promise<Point> {
  const box = await page.evaluate((wanted) => window.__bench.titleBox(wanted), id);
  if (!box) throw new Error(`the title of ${id} is not drawn`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Where the user sees a card. */
async function cardBox(page: Page, id: string): Promise<ScreenBox> {
  const box = (await page.evaluate(() => window.__bench.cards())).find((card) => card.id === id)?.box;
  if (!box) throw new Error(`${id} is not drawn`);
  return box;
}

const RESPONSE_NAMES = { select: 'select by click', nudge: 'arrow-key nudge', undo: 'undo', keystroke: 'keystroke in node name', drag: 'drag move' } as const;

interface Responses {
  select: number;
  nudge: number;
  undo: number;
  keystroke: number;
  drag: number;
  /** Screen pixels the node trails the pointer after the first move past the threshold. */
  lag: number;
  /** Median milliseconds from an arrow-key nudge to the end of the draft write that follows it. */
  draft: number;
  /** The same while middle-button pans go on, with pauses between them as a user makes. */
  draftPanning: number;
}

/** Pans after a nudge, each a middle-button drag, back and forth (an even count, so the view comes back), with this pause between them. */
const PANS = 6;
const PAN_PAUSE = 200;

/** Ids of the drawn task nodes nearest the middle of the canvas, nearest first. */
async function nodesNearMiddle(page: Page, count: number): Promise<string[]> {
  const { x, y } = await centre(page, '.stage');
  const cards = await page.evaluate(() => window.__bench.cards());
  return cards
    .map(({ id, box }) => ({ id, distance: Math.hypot(box.x + box.width / 2 - x, box.y + box.height / 2 - y) }))
    .sort((a, b) => a.distance - b.distance)
    .slice(0, count)
    .map((entry) => entry.id);
}

/** Phases of a frame at which an input is sent, and the stride that spreads consecutive inputs over them. */
const PHASES = 28;
const PHASE_STRIDE = 11;
const FRAME = 1000 / 60;

/**
 * Waits until the `index`th of a spread of phases into a frame. A result is
 * painted at the next frame after the work it takes, and a pointer move is
 * held until the next frame begins; an input sent as soon as the last result
 * is painted lands at a phase set by the timing of this driver, one that can
 * differ between the two pages by most of a frame and so decide whether the
 * result makes a frame or waits for the next. Sent at the same spread of
 * phases on both, the inputs wait as a user's would.
 */
async function atFramePhase(page: Page, index: number): Promise<void> {
  const phase = (index * PHASE_STRIDE) % PHASES;
  await page.evaluate((delay) => new Promise((done) => requestAnimationFrame(() => setTimeout(done, delay))), (phase / PHASES) * FRAME);
}

async function responses(page: Page): Promise<Responses> {
  const [first, second, dragged] = await nodesNearMiddle(page, 3);
  const select: number[] = [];
  const nudge: number[] = [];
  const undo: number[] = [];
  const keystroke: number[] = [];
  const drag: number[] = [];
  let lag = 0;

  // Two nodes in turn, ending on the one the keys then move.
  for (let run = 0; run < REPEATS; run += 1) {
    const id = run % 2 === 0 ? first : second;
    const at = await titleCentre(page, id);
    await atFramePhase(page, run);
    select.push(await response(page, 'pointerdown', { kind: 'selected', id }, () => page.mouse.click(at.x, at.y)));
  }

  const nudged = (REPEATS - 1) % 2 === 0 ? first : second;
  for (let run = 0; run < REPEATS; run += 1) {
    const before = await transformOf(page, nudged);
    await atFramePhase(page, run);
    nudge.push(await response(page, 'keydown', { kind: 'moved', id: nudged, from: before }, () => page.keyboard.press('ArrowRight')));
    const after = await transformOf(page, nudged);
    await atFramePhase(page, run);
    undo.push(await response(page, 'keydown', { kind: 'moved', id: nudged, from: after }, () => page.keyboard.press('Control+z')));
  }
  // Each nudge goes where the node has not been, so the draft's text is new and must be written.
  const draft: number[] = [];
  for (let run = 0; run < 3; run += 1) draft.push(await draftLag(page, 'keydown', () => page.keyboard.press('ArrowDown')));
  // A user who keeps panning after an edit: the draft must not wait for the panning to end.
  const stage = await centre(page, '.stage');
  const draftPanning: number[] = [];
  for (let run = 0; run < 3; run += 1) {
    draftPanning.push(
      await draftLag(page, 'keydown', async () => {
        await page.keyboard.press('ArrowDown');
        for (let step = 0; step < PANS; step += 1) {
          const by = step % 2 === 0 ? 1 : -1;
          await page.mouse.move(stage.x, stage.y);
          await page.mouse.down({ button: 'middle' });
          await page.mouse.move(stage.x - 300 * by, stage.y - 150 * by, { steps: 24 });
          await page.mouse.up({ button: 'middle' });
          await page.waitForTimeout(PAN_PAUSE);
        }
      }),
    );
  }
  // The last pan's new view is stored once panning has paused a while: not during the next measurement.
  await page.waitForTimeout(DRAFT_STORED);

  const named = second;
  const namedAt = await titleCentre(page, named);
  await page.mouse.click(namedAt.x, namedAt.y);
  const field = page.getByLabel('Node name', { exact: true });
  await field.click();
  await field.press('End');
  let title = await field.inputValue();
  for (let run = 0; run < REPEATS; run += 1) {
    const letter = String.fromCharCode(97 + run);
    title += letter;
    await atFramePhase(page, run);
    // The field has the focus: the key goes straight to it, with no lookup in the page between the phase and the key.
    keystroke.push(await response(page, 'keydown', { kind: 'title', id: named, text: title }, () => page.keyboard.press(letter)));
  }
  await page.click('.status-bar');

  for (let run = 0; run < REPEATS; run += 1) {
    const id = dragged;
    const start = await titleCentre(page, id);
    const box = await cardBox(page, id);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    // The first move passes the drag threshold; where the node is after it is the lag.
    const pickup = { x: start.x + 25, y: start.y + 10 };
    await page.mouse.move(pickup.x, pickup.y);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const moved = await cardBox(page, id);
    lag = Math.max(lag, Math.hypot(pickup.x - start.x - (moved.x - box.x), pickup.y - start.y - (moved.y - box.y)));
    for (let step = 1; step <= 4; step += 1) {
      const from = await transformOf(page, id);
      await atFramePhase(page, run * 4 + step);
      drag.push(await response(page, 'pointermove', { kind: 'moved', id, from }, () => page.mouse.move(pickup.x + step * 12, pickup.y + step * 6)));
    }
    await page.mouse.up();
    await page.keyboard.press('Control+z');
  }

  return { select: median(select), nudge: median(nudge), undo: median(undo), keystroke: median(keystroke), drag: median(drag), lag, draft: median(draft), draftPanning: median(draftPanning) };
}

interface Frames {
  pan: FrameTimes;
  zoom: FrameTimes;
  drag: FrameTimes;
}

/** The centre of the drawn node title nearest to `point`. */
async function titleNear(page: Page, point: Point): Promise<Point> {
  const cards = await page.evaluate(() => window.__bench.cards());
  const nearest = cards
    .map(({ id, box }) => ({ id, distance: Math.hypot(box.x + box.width / 2 - point.x, box.y + box.height / 2 - point.y) }))
    .sort((a, b) => a.distance - b.distance)[0];
  if (!nearest) throw new Error('no node is drawn');
  return titleCentre(page, nearest.id);
}

/** Long enough for the draft of the last change to be stored, even with the CPU slowed. */
const DRAFT_STORED = 1_000;

/**
 * Each gesture follows the one before at once, as a user's may, so the draft
 * write of the last change can fall within it; `settled` waits for that write
 * first, which leaves the gesture's own cost.
 */
async function frames(page: Page, settled = false): Promise<Frames> {
  const stage = await centre(page, '.stage');
  const timed = async (action: () => Promise<void>) => {
    if (settled) await page.waitForTimeout(DRAFT_STORED);
    return frameTimes(page, action);
  };
  const result = {
    pan: await timed(() => pan(page, stage)),
    zoom: await timed(() => zoom(page, stage)),
    drag: await timed(async () => {
      const from = await titleNear(page, stage);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 260, from.y + 180, { steps: 40 });
      await page.mouse.up();
    }),
  };
  return result;
}

interface View {
  openingWrites: number;
  responses: Responses;
  frames: Frames;
  /** The same gestures at zoom 1, each once the draft of the last change is stored. */
  settledFrames?: Frames;
}

async function measureView(count: number, fitted: boolean, throttle: number): Promise<View> {
  const editor = await open(count, fitted, throttle);
  const result: View = { openingWrites: editor.openingWrites, responses: await responses(editor.page), frames: await frames(editor.page) };
  await close(editor);
  if (!fitted) {
    // From the same view as the first time, with a node selected once as there.
    const again = await open(count, fitted, throttle);
    result.openingWrites += again.openingWrites;
    const [first] = await nodesNearMiddle(again.page, 1);
    const at = await titleCentre(again.page, first);
    await again.page.mouse.click(at.x, at.y);
    result.settledFrames = await frames(again.page, true);
    await close(again);
  }
  return result;
}

/** First paint is the median of this many opens of each page and view. */
const OPENS = 3;

interface Opening {
  /** Median milliseconds to first paint. */
  firstPaint: number;
  /** Draft writes while the page opened, over all the opens. */
  openingWrites: number;
}

const openingKey = (count: number, fitted: boolean) => `${count}${fitted ? ' fitted' : ''}`;

/**
 * First paint of each page and view, the two pages opened in turn (which
 * one first alternating), so that a slow spell of the machine's falls on
 * both alike rather than on the one measured then.
 */
async function openings(): Promise<Map<string, Opening>> {
  const seen = new Map<string, { paints: number[]; writes: number }>();
  for (let run = 0; run < OPENS; run += 1) {
    for (const fitted of [false, true]) {
      for (const count of run % 2 === 0 ? [BASELINE, LARGE] : [LARGE, BASELINE]) {
        const editor = await open(count, fitted);
        const entry = seen.get(openingKey(count, fitted)) ?? { paints: [], writes: 0 };
        entry.paints.push(editor.firstPaint);
        entry.writes += editor.openingWrites;
        seen.set(openingKey(count, fitted), entry);
        await close(editor);
      }
    }
  }
  return new Map([...seen].map(([key, { paints, writes }]) => [key, { firstPaint: median(paints), openingWrites: writes }]));
}

interface Measured {
  atOne: View;
  fitted: View;
}

async function measure(count: number, throttle = 1): Promise<Measured> {
  return { atOne: await measureView(count, false, throttle), fitted: await measureView(count, true, throttle) };
}

it('the editor page with 5,000 nodes against 50', async () => {
  // Warm-up: the browser's first page compiles the bundle.
  await close(await open(BASELINE, false));
  const opened = await openings();
  const firstPaint = (count: number, fitted: boolean) => opened.get(openingKey(count, fitted))!.firstPaint;
  const base = await measure(BASELINE);
  const large = await measure(LARGE);

  const row = (what: string, b: number, l: number, goal: string) => ({ what, [`${BASELINE} ms`]: ms(b), [`${LARGE} ms`]: ms(l), ratio: ratio(l, b), goal });
  console.log(`editor page, ${LARGE} nodes against ${BASELINE}, window ${1440} x ${900}`);
  const responseRows = (on: { base: Measured; large: Measured }, view: 'atOne' | 'fitted', label: string, limit: number) =>
    (['select', 'nudge', 'undo', 'keystroke', 'drag'] as const).map((kind) =>
      row(`${RESPONSE_NAMES[kind]}, ${label}`, on.base[view].responses[kind], on.large[view].responses[kind], `ratio <= 2, <= ${limit} ms`),
    );
  const plain = { base, large };
  const settledRows = (on: { base: Measured; large: Measured }, goal: string) =>
    (['pan', 'zoom', 'drag'] as const).map((kind) =>
      row(`${kind} worst frame, zoom 1, draft stored first`, on.base.atOne.settledFrames![kind].worst, on.large.atOne.settledFrames![kind].worst, goal),
    );
  console.table([
    row('first paint, zoom 1', firstPaint(BASELINE, false), firstPaint(LARGE, false), 'ratio <= 1.5'),
    row('first paint, fitted', firstPaint(BASELINE, true), firstPaint(LARGE, true), 'ratio <= 3'),
    ...responseRows(plain, 'atOne', 'zoom 1', 50),
    ...responseRows(plain, 'fitted', 'fitted', 50),
    row('pan worst frame, zoom 1', base.atOne.frames.pan.worst, large.atOne.frames.pan.worst, '<= 50 ms'),
    row('zoom worst frame, zoom 1', base.atOne.frames.zoom.worst, large.atOne.frames.zoom.worst, '<= 50 ms'),
    row('drag worst frame, zoom 1', base.atOne.frames.drag.worst, large.atOne.frames.drag.worst, '<= 50 ms'),
    ...settledRows(plain, 'none'),
    row('pan median frame, fitted', base.fitted.frames.pan.median, large.fitted.frames.pan.median, '<= 33 ms'),
    row('zoom median frame, fitted', base.fitted.frames.zoom.median, large.fitted.frames.zoom.median, '<= 33 ms'),
    row('drag median frame, fitted', base.fitted.frames.drag.median, large.fitted.frames.drag.median, '<= 33 ms'),
    row('nudge to draft stored, zoom 1', base.atOne.responses.draft, large.atOne.responses.draft, '<= 300 ms'),
    row('nudge to draft stored, fitted', base.fitted.responses.draft, large.fitted.responses.draft, '<= 300 ms'),
    row('nudge to draft stored, panning, zoom 1', base.atOne.responses.draftPanning, large.atOne.responses.draftPanning, '<= 1000 ms'),
    row('nudge to draft stored, panning, fitted', base.fitted.responses.draftPanning, large.fitted.responses.draftPanning, '<= 1000 ms'),
  ]);
  // At zoom 1 no neighbour is near enough for the drag to snap.
  console.log(`a dragged node trails the pointer at zoom 1 by ${ms(base.atOne.responses.lag)} px (${BASELINE}) and ${ms(large.atOne.responses.lag)} px (${LARGE}) after a 27 px first move`);
  const writes = ([[BASELINE, base], [LARGE, large]] as const).flatMap(([count, on]) =>
    [false, true].map((fitted) => opened.get(openingKey(count, fitted))!.openingWrites + on[fitted ? 'fitted' : 'atOne'].openingWrites),
  );
  console.log(`draft writes while opening (goal: none): ${writes.join(', ')} (${BASELINE} at zoom 1 and fitted, ${LARGE} at zoom 1 and fitted, all their opens)`);

  const slow = { base: await measure(BASELINE, THROTTLE), large: await measure(LARGE, THROTTLE) };
  console.log(`the same page with the CPU slowed ${THROTTLE} times, ${LARGE} nodes against ${BASELINE}`);
  console.table([
    ...responseRows(slow, 'atOne', 'zoom 1', 100),
    ...responseRows(slow, 'fitted', 'fitted', 100),
    row('pan worst frame, zoom 1', slow.base.atOne.frames.pan.worst, slow.large.atOne.frames.pan.worst, '<= 100 ms'),
    row('zoom worst frame, zoom 1', slow.base.atOne.frames.zoom.worst, slow.large.atOne.frames.zoom.worst, '<= 100 ms'),
    row('drag worst frame, zoom 1', slow.base.atOne.frames.drag.worst, slow.large.atOne.frames.drag.worst, 'none'),
    ...settledRows(slow, 'none'),
    row('nudge to draft stored, zoom 1', slow.base.atOne.responses.draft, slow.large.atOne.responses.draft, 'none'),
    row('nudge to draft stored, panning, zoom 1', slow.base.atOne.responses.draftPanning, slow.large.atOne.responses.draftPanning, 'none'),
  ]);
  // Two full measurements, one of them slowed down: longer than the other benchmarks.
}, 3_600_000);
