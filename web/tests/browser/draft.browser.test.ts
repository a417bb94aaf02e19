// The workspace draft as a user meets it in the browser build: an edit made
// while the user keeps panning or zooming reaches storage while they go on,
// a tab that is left stores its own state over an older copy another tab
// wrote since, and text still being typed with it, a draft too large for
// storage leaves the older one there without stores in the middle of pans or
// drags (no more than with a draft it takes, edits made during them included),
// and New and Save as > Local ask before they replace a draft that alone
// keeps unsaved work.
import { setTimeout as sleep } from 'node:timers/promises';
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { WORKSPACE_DRAFT_KEY } from '../../src/files/workspaceDraft';
import { createSampleProject } from '../../src/files/sample';
import { parseProjectText } from '../../src/model/read';
import type { ProjectDocument } from '../../src/model/records';
import { saveCloudProject } from '../../src/cloud';
import { accountMenuItem, signIn } from './cloudViews';
import { useEditorCloud } from './cloudService';
import { browserSession, fileCommand, openPage } from './harness';
import { chainedProject, seedDraft } from './seededDraft';

const session = browserSession();

const opened: Page[] = [];
afterEach(async () => {
  const contexts = new Set(opened.splice(0).map((page) => page.context()));
  await Promise.all([...contexts].map((context) => context.close()));
});

interface Tab {
  page: Page;
  errors: string[];
}

function watched(page: Page): Tab {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return { page, errors };
}

/** The editor in a fresh browser profile (own storage), showing the sample project. */
async function openEditor(): Promise<Tab> {
  const { page, errors } = await openPage(session.browser, session.site.url);
  opened.push(page);
  await page.waitForSelector('.react-flow__node');
  return { page, errors };
}

/** The editor in a fresh profile whose storage holds `project` as the draft, restored at the first load only. */
async function openEditorWith(project: ProjectDocument): Promise<Tab> {
  const context = await session.browser.newContext({ viewport: { width: 1440, height: 900 } });
  await seedDraft(context, project);
  const page = await context.newPage();
  opened.push(page);
  const tab = watched(page);
  await page.goto(session.site.url);
  await page.waitForSelector('.react-flow__pane');
  return tab;
}

/** A further tab of the same profile, so of the same storage. */
async function openTabBeside(tab: Tab): Promise<Tab> {
  const page = await tab.page.context().newPage();
  const next = watched(page);
  await page.goto(session.site.url);
  await page.waitForSelector('.react-flow__node');
  return next;
}

/** The project of the draft in storage, read by the page; undefined when there is none. */
async function storedProject(page: Page): Promise<ProjectDocument | undefined> {
  const text = await page.evaluate((key) => localStorage.getItem(key), WORKSPACE_DRAFT_KEY);
  return text === null ? undefined : parseProjectText((JSON.parse(text) as { contents: string }).contents);
}

const storedName = async (page: Page) => (await storedProject(page))?.name;
const projectName = (page: Page) => page.getByLabel('Project name', { exact: true }).inputValue();
const projectState = (page: Page) => page.textContent('.project-state');

async function rename(page: Page, name: string): Promise<void> {
  await page.getByLabel('Project name', { exact: true }).fill(name);
}

/** The view's transform as the canvas draws it. */
const drawnView = (page: Page) => page.locator('.react-flow__viewport').evaluate((element) => (element as HTMLElement).style.transform);

// An empty band of the sample's canvas above its cards, where a drag or the wheel meets the pane alone.
const PANE_SPOT = { x: 420, y: 230 };
/** A gesture lasts about this long, and the user pauses this long between two. */
const GESTURE_TIME = 400;
const GESTURE_PAUSE = 200;
/** How long the user keeps navigating after the edit. */
const NAVIGATION_TIME = 4000;

/** A drag across the empty band, there and back in turns, taking about `GESTURE_TIME`. */
async function dragAcross(page: Page, button: 'left' | 'middle', index: number): Promise<void> {
  const steps = 8;
  const direction = index % 2 === 0 ? 1 : -1;
  const from = { x: PANE_SPOT.x + (direction > 0 ? 0 : 200), y: PANE_SPOT.y };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  for (let step = 1; step <= steps; step += 1) {
    await page.mouse.move(from.x + (direction * 200 * step) / steps, from.y);
    await sleep(GESTURE_TIME / steps);
  }
  await page.mouse.up({ button });
}

/** A run of wheel steps over the pane, zooming out and in by turns, taking about `GESTURE_TIME`. */
async function wheelBurst(page: Page, index: number): Promise<void> {
  const steps = 6;
  await page.mouse.move(PANE_SPOT.x + 100, PANE_SPOT.y);
  for (let step = 0; step < steps; step += 1) {
    await page.mouse.wheel(0, index % 2 === 0 ? 60 : -60);
    await sleep(GESTURE_TIME / steps);
  }
}

const navigations: [string, { setUp?(page: Page): Promise<void>; run(page: Page, index: number): Promise<void> }][] = [
  ['pans with the middle button', { run: (page, index) => dragAcross(page, 'middle', index) }],
  [
    'drags with the Pan tool',
    { setUp: (page) => page.getByRole('button', { name: 'Pan', exact: true }).click(), run: (page, index) => dragAcross(page, 'left', index) },
  ],
  ['zooms with the wheel in bursts', { run: wheelBurst }],
];

/** Ways of leaving the page and coming back to it. */
const leaves = [
  ['reloaded', async (tab: Tab) => {
    await tab.page.reload();
    await tab.page.waitForSelector('.react-flow__node');
    return tab;
  }],
  ['closed, and the page opened again in a new tab', async (tab: Tab) => {
    const context = tab.page.context();
    await tab.page.close();
    const page = await context.newPage();
    const next = watched(page);
    await page.goto(session.site.url);
    await page.waitForSelector('.react-flow__node');
    return next;
  }],
] as const;

/**
 * Notes every attempt to store the draft, each with whether a pointer button
 * was down; storage takes them, or refuses them all as a full one does.
 * Answers the attempts so far; `refuse` switches storage's answer.
 */
async function watchDraftStores(page: Page, refusing: boolean) {
  interface Watch {
    attempts: boolean[];
    refuse: boolean;
  }
  await page.evaluate(
    ([key, refuse]) => {
      const watch: Watch = ((window as unknown as { __draftWatch: Watch }).__draftWatch = { attempts: [], refuse });
      let held = false;
      window.addEventListener('pointerdown', () => (held = true), true);
      window.addEventListener('pointerup', () => (held = false), true);
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (this: Storage, name: string, value: string) {
        if (name === key) {
          watch.attempts.push(held);
          if (watch.refuse) throw new DOMException('full', 'QuotaExceededError');
        }
        return setItem.call(this, name, value);
      };
    },
    [WORKSPACE_DRAFT_KEY, refusing] as const,
  );
  const attempts = () => page.evaluate(() => (window as unknown as { __draftWatch: Watch }).__draftWatch.attempts);
  return Object.assign(attempts, {
    refuse: (refuse: boolean) => page.evaluate((value) => void ((window as unknown as { __draftWatch: Watch }).__draftWatch.refuse = value), refuse),
  });
}

/** A card of the 600-node project, by its node's id. */
const card = (page: Page, id: string) => page.locator(`.react-flow__node[data-id="${id}"] .task-card`).first();

// Gestures with an edit made while a pointer button is down, as a user makes them one after another.
const HELD_EDITS: [string, boolean, (page: Page, round: number) => Promise<void>][] = [
  [
    'a nudge during each of a run of pans',
    true,
    async (page, round) => {
      const from = PANE_SPOT;
      const direction = round % 2 === 0 ? 1 : -1;
      await page.mouse.move(from.x, from.y);
      await page.mouse.down({ button: 'middle' });
      for (let step = 1; step <= 8; step += 1) {
        await page.mouse.move(from.x + direction * 20 * step, from.y);
        if (step === 3) await page.keyboard.press('ArrowRight');
        await sleep(50);
      }
      await page.mouse.up({ button: 'middle' });
    },
  ],
  [
    'a run of node drags, each held still a while before the release',
    false,
    async (page, round) => {
      const box = (await card(page, 'n26').boundingBox())!;
      const from = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      const direction = round % 2 === 0 ? 1 : -1;
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      for (let step = 1; step <= 6; step += 1) {
        await page.mouse.move(from.x + direction * 10 * step, from.y);
        await sleep(30);
      }
      await sleep(400);
      await page.mouse.up();
    },
  ],
];

describe('the workspace draft in a browser', () => {
  describe.each(navigations)('an edit made while the user %s', (_, navigation) => {
    it('is in storage before the navigation stops', async () => {
      const { page, errors } = await openEditor();
      await navigation.setUp?.(page);
      const sampleOutput = createSampleProject().nodes.find((node) => node.id === 'output')!.position;
      const holdsNudge = async () => {
        const output = (await storedProject(page))?.nodes.find((node) => node.id === 'output');
        return output !== undefined && output.position.x > sampleOutput.x;
      };

      await page.locator('.react-flow__node[data-id="output"] .task-card').first().click({ position: { x: 20, y: 12 } });
      await page.keyboard.press('ArrowRight');
      await expect.poll(() => projectState(page)).toContain('Unsaved');

      // Storage is read in each pause between two gestures; noted is the gesture after which it first held the nudge.
      let foundAfter: number | undefined;
      const stillViews: number[] = [];
      const started = Date.now();
      let index = 0;
      for (; Date.now() - started < NAVIGATION_TIME; index += 1) {
        if (index > 0) {
          await sleep(GESTURE_PAUSE);
          if (foundAfter === undefined && (await holdsNudge())) foundAfter = index - 1;
        }
        const before = await drawnView(page);
        await navigation.run(page, index);
        if ((await drawnView(page)) === before) stillViews.push(index);
      }
      const gestures = index;

      // Every gesture moved the view, and the nudge was stored in a pause that further gestures followed.
      expect(stillViews).toEqual([]);
      expect(gestures).toBeGreaterThan(2);
      expect(foundAfter, `the draft held the nudge in none of the pauses between ${gestures} gestures`).toBeDefined();
      await expect.poll(holdsNudge).toBe(true);
      expect(errors).toEqual([]);
    });
  });

  describe.each(leaves)('a tab that is %s', (_, leave) => {
    it.each([
      ['a node title', '.react-flow__node[data-id="output"] .task-title', '.inline-title'],
      ['the canvas tab name', '.graph-tab-title', '.canvas-name-input'],
    ])('comes back with the text typed into %s, left while still being edited', async (_what, shown, field) => {
      const tab = await openEditor();
      await tab.page.locator(shown).first().dblclick();
      await tab.page.locator(field).fill('Typed, not entered');
      const back = await leave(tab);
      expect(await back.page.locator(shown).first().textContent()).toBe('Typed, not entered');
      expect(await projectState(back.page)).toContain('Unsaved');
      expect([...tab.errors, ...back.errors]).toEqual([]);
    });
  });

  describe.each(leaves)('a tab that is %s after another tab stored an older copy', (_, leave) => {
    it('comes back with its own latest state', async () => {
      const a = await openEditor();
      await rename(a.page, 'A-v1');
      await expect.poll(() => storedName(a.page)).toBe('A-v1');

      const b = await openTabBeside(a);
      expect(await projectName(b.page)).toBe('A-v1');
      await rename(a.page, 'A-v2-latest');
      await expect.poll(() => storedName(a.page)).toBe('A-v2-latest');

      // One zoom in B stores B's copy, which still has the first name; B then stays idle.
      const view = await drawnView(b.page);
      await b.page.mouse.move(PANE_SPOT.x, PANE_SPOT.y);
      await b.page.mouse.wheel(0, -100);
      await expect.poll(() => drawnView(b.page)).not.toBe(view);
      await expect.poll(() => storedName(b.page)).toBe('A-v1');

      const back = await leave(a);
      expect(await projectName(back.page)).toBe('A-v2-latest');
      expect(await projectState(back.page)).toContain('Unsaved');
      expect([...a.errors, ...b.errors, ...back.errors]).toEqual([]);
    });
  });

  it('makes no store attempt while a pan is held after storage refused the draft of an edit', async () => {
    const { page, errors } = await openEditorWith(chainedProject('Large'));
    const attempts = await watchDraftStores(page, true);
    await rename(page, 'Too large');
    await expect.poll(async () => (await attempts()).length).toBeGreaterThan(0);
    // Past the edit's longest hold, so that nothing holds its next write back but the gestures.
    await sleep(6000);
    const before = (await attempts()).length;
    // Each pan follows the one before at once, on a slower machine, as a user's may.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const view = await drawnView(page);
    for (let index = 0; index < 20; index += 1) {
      await dragAcross(page, 'middle', index);
      // The pans go there and back: the view moved after an odd number of them.
      if (index === 0) expect(await drawnView(page)).not.toBe(view);
    }
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await sleep(1000);
    const during = (await attempts()).slice(before);
    expect(during.filter((held) => held)).toEqual([]);
    expect(during.length).toBeGreaterThan(0);
    expect(errors).toEqual([]);
  });

  it.each(HELD_EDITS)(
    'with %s, makes no more store attempts while the button is down after storage refused a draft than while it takes them',
    async (_name, nudges, gesture) => {
      // At full size, where its first cards are drawn as the user works on them.
      const { page, errors } = await openEditorWith({ ...chainedProject('Large'), viewport: { x: 40, y: 40, zoom: 1 } });
      // The node the keys nudge, with the focus on the canvas.
      await card(page, 'n26').click({ position: { x: 30, y: 12 } });
      const attempts = await watchDraftStores(page, false);
      /**
       * Attempts made while a button was down during ten rounds of the
       * gesture, once a nudge is past its longest hold. The pauses between
       * rounds leave room for each round's edit to be stored in them.
       */
      const heldAttempts = async () => {
        const start = (await attempts()).length;
        await page.keyboard.press('ArrowDown');
        await expect.poll(async () => (await attempts()).length).toBeGreaterThan(start);
        await sleep(6000);
        const before = (await attempts()).length;
        const placed = (await card(page, 'n26').boundingBox())!.x;
        for (let round = 0; round < 10; round += 1) {
          await gesture(page, round);
          await sleep(500);
        }
        await sleep(1000);
        // The pans go there and back; each nudge moved the node on.
        if (nudges) expect((await card(page, 'n26').boundingBox())!.x).toBeGreaterThan(placed);
        const during = (await attempts()).slice(before);
        // The edits were tried all the same, in the pauses.
        expect(during.length).toBeGreaterThan(0);
        return during.filter((held) => held).length;
      };
      const taken = await heldAttempts();
      await attempts.refuse(true);
      const refused = await heldAttempts();
      expect(refused).toBeLessThanOrEqual(taken);
      expect(errors).toEqual([]);
    },
  );

  it('keeps the older draft when storage refuses a newer one, and a reload restores it', async () => {
    const { page, errors } = await openEditor();
    // Notes every store of the draft the page attempts, and whether storage took it.
    await page.evaluate((key) => {
      const attempts: { length: number; stored: boolean }[] = ((window as unknown as { __draftStores: unknown }).__draftStores = []);
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (this: Storage, name: string, value: string) {
        if (name !== key) return setItem.call(this, name, value);
        try {
          setItem.call(this, name, value);
          attempts.push({ length: value.length, stored: true });
        } catch (error) {
          attempts.push({ length: value.length, stored: false });
          throw error;
        }
      };
    }, WORKSPACE_DRAFT_KEY);
    await rename(page, 'MY-WORK');
    await expect.poll(() => storedName(page)).toBe('MY-WORK');

    // More than local storage holds for one origin: a draft with this name does not fit.
    await rename(page, 'N'.repeat(6_000_000));
    const hugeStores = () =>
      page.evaluate(() => (window as unknown as { __draftStores: { length: number; stored: boolean }[] }).__draftStores.filter((store) => store.length > 6_000_000));
    await expect.poll(async () => (await hugeStores()).length).toBeGreaterThan(0);
    expect((await hugeStores()).filter((store) => store.stored)).toEqual([]);
    expect(await storedName(page)).toBe('MY-WORK');

    await page.reload();
    await page.waitForSelector('.react-flow__node');
    expect(await projectName(page)).toBe('MY-WORK');
    expect(await projectState(page)).toContain('Unsaved');
    expect(errors).toEqual([]);
  });
});

describe('the workspace draft beside a cloud project', () => {
  const cloud = useEditorCloud();
  const ANN = { username: 'ann', password: 'ann-password' };

  /**
   * The editor with unsaved local work "Local work", kept in the draft, and
   * then the saved cloud project "Remote plan" opened over it; `prepare` runs
   * on the page first.
   */
  async function localWorkUnderCloudProject(prepare?: (page: Page) => Promise<void>): Promise<Tab> {
    cloud.service.addUsers([ANN]);
    await cloud.as((session) => saveCloudProject(session, { ...createSampleProject(), name: 'Remote plan' }), ANN.username, ANN.password);
    const { page, errors } = await cloud.openEditor();
    opened.push(page);
    await prepare?.(page);
    await rename(page, 'Local work');
    await expect.poll(() => storedName(page)).toBe('Local work');

    await signIn(page, ANN.username, ANN.password);
    await accountMenuItem(page, 1);
    const cloudDialog = page.locator('.cloud-dialog[open]');
    await cloudDialog.getByRole('button', { name: 'Open cloud project Remote plan' }).click();
    await cloudDialog.getByRole('button', { name: 'Confirm' }).click();
    await cloudDialog.waitFor({ state: 'detached' });
    expect(await projectState(page)).toContain('Cloud project opened');
    return { page, errors };
  }

  it('asks before New replaces the unsaved local draft kept while a cloud project is open; cancel keeps it, continue replaces it', async () => {
    const { page, errors } = await localWorkUnderCloudProject();

    // The cloud project has no unsaved changes; the local work lives on in the draft alone.
    const question = page.getByRole('dialog', { name: 'Discard unsaved changes?' });
    await fileCommand(page, 'New');
    await question.getByText('Continuing will replace the unsaved draft.').waitFor();
    await question.getByRole('button', { name: 'Cancel' }).click();
    await sleep(500);
    expect(await storedName(page)).toBe('Local work');
    expect(await projectName(page)).toBe('Remote plan');

    await fileCommand(page, 'New');
    await question.getByRole('button', { name: 'Continue' }).click();
    await expect.poll(() => storedName(page)).toBe('Untitled project');
    expect(errors).toEqual([]);
  });

  it('asks before Save as > Local makes the cloud project the local one over the unsaved draft; cancel saves nothing, continue saves', async () => {
    // Without a save picker a local Save as is a download, which the test can take.
    const { page, errors } = await localWorkUnderCloudProject(async (page) => {
      await page.addInitScript(() => delete (window as unknown as Record<string, unknown>).showSaveFilePicker);
      await page.reload();
      await page.waitForSelector('.react-flow__node');
    });
    const draft = await page.evaluate((key) => localStorage.getItem(key), WORKSPACE_DRAFT_KEY);

    const downloads: string[] = [];
    page.on('download', (download) => downloads.push(download.suggestedFilename()));
    const question = page.getByRole('dialog', { name: 'Discard unsaved changes?' });
    const saveAsLocal = async () => {
      await fileCommand(page, 'Save as');
      await page.getByRole('button', { name: 'Save as local project' }).click();
    };
    await saveAsLocal();
    await question.getByText('Continuing will replace the unsaved draft.').waitFor();
    await question.getByRole('button', { name: 'Cancel' }).click();
    await sleep(500);
    expect(await page.evaluate((key) => localStorage.getItem(key), WORKSPACE_DRAFT_KEY)).toBe(draft);
    expect(downloads).toEqual([]);
    expect(await projectState(page)).toContain('Cloud project opened');

    await saveAsLocal();
    await question.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('status').filter({ hasText: 'Project copy downloaded' }).waitFor();
    expect(downloads).toEqual(['Remote plan.kelvaris']);
    await expect.poll(() => storedName(page)).toBe('Remote plan');
    expect(errors).toEqual([]);
  });
});
