// Plans and file operations against the real editor, through its automation
// folder with the test driver.
import { randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, realpathSync, renameSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { automationDriver, plan } from '../../../tests/automation/driver';
import { DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import { serializeNodeDefinition, serializeProject } from '../../src/model/write';
import type { ProjectDocument, Template } from '../../src/model/records';
import { childrenOf, CPU_PAINTING, findMainWindow, launchEditor, localStorageOf, pause, waitFor, windowImage, xdotool, type Editor } from './harness';

let editor: Editor | undefined;
const cleanups: (() => void)[] = [];
afterEach(async () => {
  await editor?.stop();
  editor = undefined;
  for (const cleanup of cleanups.splice(0)) cleanup();
});

interface Reply {
  ok: boolean;
  code?: string;
  message?: string;
  index?: number;
  changed?: boolean;
  results?: { op: string; value: any }[];
}

async function started(env: Record<string, string> = {}) {
  editor = await launchEditor([], { ...CPU_PAINTING, ...env });
  const folder = editor.automation;
  const window = await findMainWindow();
  const driver = automationDriver(folder);
  const send = (...actions: object[]) => driver.send(plan(...actions)) as Promise<Reply>;
  return { window, driver, send, folder, home: editor.home };
}

const exported = async (send: (...actions: object[]) => Promise<Reply>) => (await send({ op: 'project.export' })).results![0].value as ProjectDocument;
const valueOf = (reply: Reply, index = 0) => reply.results![index].value;
/**
 * Notifications fade and the draft is written: waits out the notices' own
 * time, then until the window's picture and the stored draft both stay the
 * same across a second (a busy machine may take longer to get there).
 */
async function settle(window: string, home: string): Promise<void> {
  await pause(3200);
  const state = () => Buffer.concat([windowImage(window), Buffer.from(localStorageOf(home).get('kelvaris.workspace.v1') ?? '')]);
  let before = state();
  for (let check = 0; check < 90; check++) {
    await pause(1000);
    const now = state();
    if (now.equals(before)) return;
    before = now;
  }
  throw new Error('the window or the draft kept changing');
}

it('leaves the window, the document, its history and the draft as they were when a plan fails half-way', async () => {
  const { window, send, home } = await started();
  const setup = await send(
    { op: 'project.new', name: 'Steady' },
    { op: 'node.create', id: 'a', title: 'Alpha', at: { x: 100, y: 100 } },
    { op: 'node.create', id: 'b', kind: 'comment', note: 'Kept', at: { x: 420, y: 100 } },
    { op: 'node.create', id: 'c', kind: 'comment', note: 'Too', at: { x: 720, y: 100 } },
    { op: 'edge.connect', id: 'w', source: 'b', sourceHandle: 'comment-out', target: 'c', targetHandle: 'comment-in' },
    { op: 'view.viewport', x: 0, y: 0, zoom: 1 },
  );
  expect(setup.ok).toBe(true);
  await settle(window, home);
  const picture = windowImage(window);
  const document = await exported(send);
  const status = valueOf(await send({ op: 'project.status' }));
  const draft = localStorageOf(home).get('kelvaris.workspace.v1');
  expect(draft).toBeDefined();

  const failed = await send(
    { op: 'node.create', id: 'd', title: 'Delta', at: { x: 100, y: 400 } },
    { op: 'object.move', id: 'a', to: { x: 600, y: 500 } },
    { op: 'project.rename', name: 'Changed' },
    { op: 'node.delete', ids: ['missing'] },
  );
  expect(failed).toMatchObject({ ok: false, code: 'NOT_FOUND', index: 3, message: '找不到对象 missing' });
  await settle(window, home);
  expect(windowImage(window).equals(picture)).toBe(true);
  expect(await exported(send)).toEqual(document);
  expect(valueOf(await send({ op: 'project.status' }))).toEqual(status);
  expect(localStorageOf(home).get('kelvaris.workspace.v1')).toBe(draft);

  // The same edits without the failing action do change the picture.
  expect((await send({ op: 'node.create', id: 'd', title: 'Delta', at: { x: 100, y: 400 } }, { op: 'object.move', id: 'a', to: { x: 600, y: 500 } })).ok).toBe(true);
  await settle(window, home);
  expect(windowImage(window).equals(picture)).toBe(false);
});

it('undoes a whole plan with one undo in the editor', async () => {
  const { window, send } = await started();
  await send({ op: 'project.new', name: 'Steps' }, { op: 'node.create', id: 'a', at: { x: 100, y: 100 } });
  const before = await exported(send);
  const edits = await send(
    { op: 'node.create', id: 'b', at: { x: 400, y: 100 } },
    { op: 'node.update', id: 'b', title: 'Bravo' },
    { op: 'node.create', id: 'c', kind: 'comment', at: { x: 400, y: 300 } },
    { op: 'object.move', id: 'a', to: { x: 50, y: 300 } },
    { op: 'project.rename', name: 'Five edits' },
  );
  expect(edits.ok).toBe(true);
  expect((await exported(send)).nodes).toHaveLength(3);

  // The editor's own undo key, as a user presses it.
  await xdotool('mousemove', '--window', window, '1300', '820', 'click', '1');
  await xdotool('key', '--window', window, 'ctrl+z');
  await pause(500);
  const after = await exported(send);
  expect(after.name).toBe(before.name);
  expect(after.nodes.map((node) => [node.id, node.position])).toEqual(before.nodes.map((node) => [node.id, node.position]));
  expect(valueOf(await send({ op: 'project.status' })).history).toEqual({ canUndo: true, canRedo: true });
});

it('pastes 28, 56 and 84 off the copy on its canvas, and centred in the view on another', async () => {
  const { send } = await started();
  await send({ op: 'project.new', name: 'Paste' }, { op: 'node.create', id: 'a', at: { x: 100, y: 40 } });
  const pasted = await send(
    { op: 'selection.set', nodes: ['a'] },
    { op: 'clipboard.copy' },
    { op: 'clipboard.paste' },
    { op: 'clipboard.paste' },
    { op: 'clipboard.paste' },
    { op: 'graph.inspect' },
  );
  const nodes = valueOf(pasted, 5).nodes as { id: string; worldPosition: { x: number; y: number } }[];
  expect(nodes.map((node) => node.worldPosition)).toEqual([
    { x: 100, y: 40 },
    { x: 128, y: 68 },
    { x: 156, y: 96 },
    { x: 184, y: 124 },
  ]);

  // A fresh copy: its first paste elsewhere lands centred, the next 28 further.
  const elsewhere = await send(
    { op: 'selection.set', nodes: ['a'] },
    { op: 'clipboard.copy' },
    { op: 'canvas.create', id: 'other' },
    { op: 'view.viewport', x: 0, y: 0, zoom: 1 },
    // Zooming to 2 about the view centre moves the origin to minus the centre.
    { op: 'view.zoom', zoom: 2 },
    { op: 'view.viewport', x: 0, y: 0, zoom: 1 },
    { op: 'clipboard.paste' },
    { op: 'clipboard.paste' },
    { op: 'graph.inspect' },
  );
  expect(elsewhere.ok).toBe(true);
  const centre = { x: -valueOf(elsewhere, 4).x, y: -valueOf(elsewhere, 4).y };
  expect(centre.x).toBeGreaterThan(200);
  const onOther = valueOf(elsewhere, 8).nodes as { worldPosition: { x: number; y: number } }[];
  expect(onOther.map((node) => node.worldPosition)).toEqual([
    { x: centre.x - 112, y: centre.y - 44 },
    { x: centre.x - 112 + 28, y: centre.y - 44 + 28 },
  ]);
});

it('opens a document to a file and saves it there in the writer layout; refuses non-canonical paths', async () => {
  const { driver } = await started();
  const folder = realpathSync(mkdtempSync(join(tmpdir(), 'kelvaris-files-')));
  cleanups.push(() => rmSync(folder, { recursive: true, force: true }));
  const path = join(folder, 'flow.kelvaris');
  writeFileSync(path, '{}');
  const document = {
    format: 'kelvaris',
    version: 1,
    name: 'On disk',
    viewport: { x: 0, y: 0, zoom: 1 },
    nodes: [{ id: 'a', type: 'task', position: { x: 80, y: 60 }, data: { title: 'Alpha', kind: 'io', color: '#7faaf5', glyph: 'box', inputs: [], outputs: [], collapsed: false } }],
    edges: [],
    templates: [],
  };
  const file = (body: object) => driver.send({ file: body }) as Promise<Reply>;

  expect(await file({ op: 'open', path: 'flow.kelvaris', document })).toEqual({ ok: false, version: 1, code: 'FILE_ERROR', message: 'The project path must be absolute.' });
  expect(await file({ op: 'open', path: `${folder}/../${folder.split('/').pop()}/flow.kelvaris`, document })).toMatchObject({ ok: false, code: 'FILE_ERROR', message: expect.stringContaining('canonical') });
  expect(await file({ op: 'save' })).toMatchObject({ ok: false, code: 'FILE_ERROR', message: 'Create or open a project first.' });

  expect(await file({ op: 'open', path, document })).toEqual({ ok: true, version: 1, changed: true, results: [{ op: 'project.load', value: { name: 'On disk' } }] });
  const edited = (await driver.send(plan({ op: 'node.create', id: 'b', kind: 'comment', note: 'Saved by a plan', at: { x: 400, y: 60 } }, { op: 'project.export' }))) as Reply;
  expect(edited.ok).toBe(true);
  expect(await file({ op: 'save' })).toEqual({ ok: true, version: 1, changed: false, results: [{ op: 'project.save', value: { name: 'On disk' } }] });

  const bytes = readFileSync(path, 'utf8');
  const written = JSON.parse(bytes) as ProjectDocument;
  // Two-space indentation, the schema's key order, no final line feed.
  expect(bytes).toBe(serializeProject(written, true));
  expect(bytes.startsWith('{\n  "nodes": [\n    {\n      "id": "a",')).toBe(true);
  expect(bytes.endsWith('}')).toBe(true);
  expect(written).toEqual(valueOf(edited, 1));
});

it('saves the presets a plan made into the node library folder', async () => {
  const libraryHome = mkdtempSync(join(tmpdir(), 'kelvaris-library-'));
  cleanups.push(() => rmSync(libraryHome, { recursive: true, force: true }));
  const { driver, send } = await started({ KELVARIS_LIBRARY_HOME: libraryHome });
  expect((await send({ op: 'project.new', name: 'Presets' }, { op: 'library.create', id: 'desk', title: 'Desk preset' })).ok).toBe(true);
  expect(await driver.send({ file: { op: 'save-templates', ids: ['desk'] } })).toEqual({
    ok: true,
    version: 1,
    changed: false,
    results: [{ op: 'library.persist', value: { saved: 1 } }],
  });
  const saved = readFileSync(join(libraryHome, 'node-library', 'desk.json'), 'utf8');
  expect(saved).toBe(serializeNodeDefinition({ ...DEFAULT_CUSTOM_NODE, title: 'Desk preset', id: 'desk' } as Template));
  expect(await driver.send({ file: { op: 'save-templates', ids: ['missing'] } })).toMatchObject({ ok: false, code: 'FILE_ERROR' });
});

it('answers 200 requests dropped at once exactly once each, in id order, leaving no request or claim behind', { timeout: 300_000 }, async () => {
  const { send, folder } = await started();
  await send({ op: 'project.new', name: 'Many' });
  const ids = Array.from({ length: 200 }, () => randomUUID());
  for (const id of ids) writeFileSync(join(folder, `.${id}.tmp`), JSON.stringify(plan({ op: 'node.create', id: `n-${id}` })));
  // A request that keeps the editor busy for a while (thousands of nodes on a
  // canvas it deletes again); while it runs, the 200 are renamed into place
  // in a shuffled order, so they all wait together for the next poll.
  const scratch: object[] = [{ op: 'canvas.create', id: 'scratch' }];
  for (let i = 0; i < 3000; i += 1) scratch.push({ op: 'node.create', id: `s${i}` });
  scratch.push({ op: 'canvas.delete' });
  const driver = automationDriver(folder);
  const blocker = driver.drop(plan(...scratch));
  await waitFor(() => (existsSync(join(folder, `${blocker}.processing.json`)) ? true : undefined), 'the busy request claimed', 120_000);
  for (const id of [...ids].sort(() => Math.random() - 0.5)) renameSync(join(folder, `.${id}.tmp`), join(folder, `${id}.request.json`));
  expect(existsSync(join(folder, `${blocker}.response.json`)), 'the 200 were in place before the busy request ended').toBe(false);
  expect(await driver.reply(blocker, 60_000)).toMatchObject({ ok: true });

  // At least 180 ms a request: the poll interval.
  const replies = () => readdirSync(folder).filter((name) => name.endsWith('.response.json')).length;
  const deadline = Date.now() + 240_000;
  while (replies() < ids.length + 1) {
    if (Date.now() > deadline) {
      const left = readdirSync(folder).filter((name) => !name.endsWith('.response.json')).length;
      const children = childrenOf(editor!.process.pid!);
      throw new Error(`only ${replies() - 1} of 200 replies, ${left} files left; editor processes: ${children}; it wrote: ${editor!.errors().slice(-4000)}`);
    }
    await pause(200);
  }
  for (const id of ids) expect(await driver.reply(id)).toMatchObject({ ok: true, results: [{ op: 'node.create' }] });

  const names = readdirSync(folder);
  expect(names.filter((name) => name.endsWith('.request.json') || name.endsWith('.processing.json'))).toEqual([]);
  expect(names.filter((name) => name.endsWith('.response.json'))).toHaveLength(201);
  const nodes = (await exported(send)).nodes.map((node) => node.id);
  expect(nodes).toEqual([...ids].sort().map((id) => `n-${id}`));
});

it('writes replies as compact JSON with the keys of every object in byte order', async () => {
  const { driver } = await started();
  const success = await driver.replyText(driver.drop(plan({ op: 'project.new', name: 'Keys' }, { op: 'node.create', id: 'a' }, { op: 'project.status' })));
  const failure = await driver.replyText(driver.drop(plan({ op: 'node.create', bogus: 1 })));
  const sorted = (value: unknown): unknown =>
    Array.isArray(value)
      ? value.map(sorted)
      : value && typeof value === 'object'
        ? Object.fromEntries(Object.keys(value).sort().map((key) => [key, sorted((value as Record<string, unknown>)[key])]))
        : value;
  for (const text of [success, failure]) expect(text).toBe(JSON.stringify(sorted(JSON.parse(text))));
  expect(success.startsWith('{"changed":true,"ok":true,"results":[')).toBe(true);
  expect(failure).toMatch(/^\{"code":"INVALID_PARAMETERS","index":0,"issues":\[\{"message":".*","path":""\}\],"message":"参数格式无效。","ok":false,"op":"node.create","version":1\}$/);
});

it('answers a request over 64 MiB with a failure, unread, and the next request as usual', async () => {
  const { driver, send, folder } = await started();
  expect(await send({ op: 'project.new', name: 'Large' })).toMatchObject({ ok: true });
  // Sparse: over the limit without writing 64 MiB.
  const id = randomUUID();
  const temporary = join(folder, `.${id}.request.tmp`);
  writeFileSync(temporary, JSON.stringify(plan({ op: 'project.status' })));
  truncateSync(temporary, 64 * 1024 * 1024 + 1);
  renameSync(temporary, join(folder, `${id}.request.json`));
  const reply = await driver.replyText(id, 30_000);
  expect(JSON.parse(reply)).toEqual({ ok: false, version: 1, code: 'APP_ERROR', message: expect.stringContaining('64 MiB') });
  expect(reply).toMatch(/^\{"code":"APP_ERROR","message":"[^"]+","ok":false,"version":1\}$/);
  expect(readdirSync(folder).filter((name) => name.startsWith(id))).toEqual([`${id}.response.json`]);
  expect(await send({ op: 'project.status' })).toMatchObject({ ok: true, results: [{ op: 'project.status', value: { name: 'Large' } }] });
});
