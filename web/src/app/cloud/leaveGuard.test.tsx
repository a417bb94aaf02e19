// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CloudProjectSummary } from '../../cloud';
import type { ProjectFileTarget } from '../../files/projectFiles';
import { act } from 'react';
import { InlineEditor } from '../../ui/InlineEditor';
import { registerPendingEdit } from '../../ui/pendingEdits';
import { cleanup, key, query, render } from '../../ui/render.testing';
import { DESKTOP, deferred, editorWith } from '../actions/actions.testing';
import type { EditorCore } from '../controller/editorCore';
import { cloudSummary, fakeSession } from './cloud.testing';
import { createCloudSaves, type CloudSaves } from './cloudSaves';
import { createLeaveGuard } from './leaveGuard';
import { useLeaveGuard } from './useLeaveGuard';

/** An editor whose cloud saves answer when the test says, through the tracker as the session's do. */
function editor({ cloudProject = cloudSummary() as CloudProjectSummary | null, target = null as ProjectFileTarget | null } = {}) {
  const saves = createCloudSaves();
  const save = deferred<CloudProjectSummary>();
  const saveProject = vi.fn(() => saves.track(save.promise));
  const setup = editorWith({ env: { cloud: { saveProject, openRecent: vi.fn(), openDialog: vi.fn() } } });
  setup.core.set({ cloudProject, fileTarget: target, session: fakeSession() });
  return { ...setup, saves, save, guard: createLeaveGuard(setup.core, saves) };
}

const asked = (core: EditorCore) => core.get().leavePrompt !== null;

describe('the leave guard', () => {
  it.each([
    ['an unsaved cloud project', true, { cloudProject: cloudSummary() }, true],
    ['a saved cloud project', false, { cloudProject: cloudSummary() }, false],
    ['an unsaved local project, which its draft keeps', false, { cloudProject: null, target: DESKTOP }, true],
  ])('with %s asks: %s', (_case, asks, options, edited) => {
    const { guard, edit } = editor(options);
    if (edited) edit('Edited');
    expect(guard.asks()).toBe(asks);
  });

  // A field whose text differs from its value: leaving would commit it into a project no draft keeps.
  const typing = () => registerPendingEdit({ commit: vi.fn(), changed: () => true });

  it.each([
    ['a saved cloud project', true, { cloudProject: cloudSummary() }],
    ['a local project, whose draft takes the text on leaving', false, { cloudProject: null, target: DESKTOP }],
  ])('with text being typed into %s asks: %s', async (_case, asks, options) => {
    const { guard, core } = editor(options);
    const stop = typing();
    try {
      expect(guard.asks()).toBe(asks);
      const answer = guard.confirm();
      if (asks) {
        await vi.waitFor(() => expect(asked(core)).toBe(true));
        core.get().leavePrompt!.answer(false);
      }
      await expect(answer).resolves.toBe(!asks);
    } finally {
      stop();
    }
    expect(guard.asks()).toBe(false);
  });

  it('shows the confirmation for an unsaved cloud project and answers what the user chose; the question goes', async () => {
    const { guard, core, edit } = editor();
    edit('Edited');
    for (const choice of [false, true]) {
      const answer = guard.confirm();
      await vi.waitFor(() => expect(asked(core)).toBe(true));
      core.get().leavePrompt!.answer(choice);
      await expect(answer).resolves.toBe(choice);
      expect(asked(core)).toBe(false);
    }
    expect(core.derived().dirty).toBe(true);
  });

  it('asks while a cloud save runs, waits for it, and leaves without a question once it saved', async () => {
    const { guard, core, files, save, edit } = editor();
    edit('Edited');
    files.runFileCommand('save');
    expect(guard.asks()).toBe(true);
    let answered: boolean | undefined;
    void guard.confirm().then((leave) => (answered = leave));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(answered).toBeUndefined();
    save.resolve(cloudSummary({ revision: 2 }));
    await vi.waitFor(() => expect(answered).toBe(true));
    expect(asked(core)).toBe(false);
    expect(core.derived().dirty).toBe(false);
  });

  it('asks the user after a cloud save under way failed', async () => {
    const { guard, core, files, save, edit } = editor();
    edit('Edited');
    files.runFileCommand('save');
    const answer = guard.confirm();
    save.reject(new Error('offline'));
    await vi.waitFor(() => expect(asked(core)).toBe(true));
    core.get().leavePrompt!.answer(false);
    await expect(answer).resolves.toBe(false);
  });

  it('waits for a cloud Save as of a local project, which asks no question once it is saved', async () => {
    const { guard, saves, core } = editor({ cloudProject: null });
    const saving = deferred<void>();
    void saves.track(saving.promise.then(() => core.set({ cloudProject: cloudSummary() })));
    expect(guard.asks()).toBe(true);
    const answer = guard.confirm();
    saving.resolve();
    await expect(answer).resolves.toBe(true);
  });
});

function Guarded({ core, saves, desktop }: { core: EditorCore; saves: CloudSaves; desktop: boolean }) {
  useLeaveGuard(core, saves, desktop);
  return null;
}

/** Whether leaving the page now would bring up the browser's prompt. */
const held = () => !window.dispatchEvent(new Event('beforeunload', { cancelable: true }));

describe('guarding the page', () => {
  afterEach(() => {
    cleanup();
    delete window.__KELVARIS_HOST__;
  });

  it('in a browser holds the page only while the cloud project is unsaved or a cloud save runs', async () => {
    const { core, saves, edit, files, save } = editor();
    const shown = render(<Guarded core={core} saves={saves} desktop={false} />);
    expect(held()).toBe(false);
    edit('Edited');
    expect(held()).toBe(true);
    files.runFileCommand('save');
    expect(held()).toBe(true);
    save.resolve(cloudSummary({ revision: 2 }));
    await vi.waitFor(() => expect(held()).toBe(false));
    edit('Again');
    shown.unmount();
    expect(held()).toBe(false);
  });

  it('in a browser holds a saved cloud project\'s page while a title typed into it differs from the title', () => {
    const { core, saves } = editor();
    render(
      <>
        <Guarded core={core} saves={saves} desktop={false} />
        <InlineEditor value="Title" label="Edit" onCommit={vi.fn()} onClose={vi.fn()} />
      </>,
    );
    const input = query<HTMLInputElement>('input');
    const typed = (text: string) =>
      act(() => {
        input.value = text;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
    typed('Title, typed');
    expect(held()).toBe(true);
    typed('Title');
    expect(held()).toBe(false);
    typed('Title, typed');
    act(() => void key(input, 'Escape'));
    expect(held()).toBe(false);
  });

  it('on the desktop hands the guard to the host, and takes it back when it goes', () => {
    const guardLeave = vi.fn();
    window.__KELVARIS_HOST__ = { desktop: true, invoke: vi.fn(), guardLeave };
    const { core, saves, edit } = editor();
    const shown = render(<Guarded core={core} saves={saves} desktop />);
    const [[guard]] = guardLeave.mock.calls;
    edit('Edited');
    expect(guard.asks()).toBe(true);
    expect(held()).toBe(false);
    shown.unmount();
    expect(guardLeave).toHaveBeenLastCalledWith(null);
  });
});
