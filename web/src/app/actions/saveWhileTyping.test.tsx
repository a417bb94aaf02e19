// @vitest-environment jsdom
// A title still being typed when a save starts: the inline editor commits on
// Enter or blur, and a save by key or automation leaves the focus where it is.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AutomationLibrary } from '../controller/automationRequests';
import { createAutomationRequests } from '../controller/automationRequests';
import { useEditorKeyboard } from '../controller/useEditorKeyboard';
import type { EditorController } from '../controller/useEditorController';
import { TaskNodeView } from '../../canvas/cards/TaskNodeView';
import { InFlow, taskProps, taskView } from '../../canvas/cards/cards.testing';
import { setLanguage } from '../../i18n';
import type { LibraryController } from '../../library';
import { project, task } from '../../model/fixtures.testing';
import type { ProjectDocument } from '../../model/records';
import { cleanup, doubleClick, key, query, render } from '../../ui/render.testing';
import { cloudSummary, fakeSession } from '../cloud/cloud.testing';
import { createCloudSession } from '../cloud/cloudSession';
import { DESKTOP, editorWith } from './actions.testing';
import type { CloudProjectAccess } from './environment';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

function Keyboard({ controller }: { controller: EditorController }) {
  useEditorKeyboard(controller.core, controller.commands);
  return null;
}

/** An editor saved to a desktop file, able to save to the cloud, with node a's card drawn and its title being typed. */
function typingEditor() {
  const cloud = {
    saveProject: vi.fn<CloudProjectAccess['saveProject']>(async () => cloudSummary({ revision: 2 })),
    openRecent: vi.fn(),
    openDialog: vi.fn(),
  };
  const editor = editorWith({ project: project({ name: 'Flow', nodes: [task('a', { title: 'Old' })] }), target: DESKTOP, env: { cloud } });
  const { controller } = editor;
  const data = taskView({ title: 'Old', rename: (title) => controller.callbacks.onTaskUpdate('a', { title }) });
  render(
    <InFlow>
      <Keyboard controller={controller} />
      <TaskNodeView {...taskProps(data)} id="a" />
    </InFlow>,
  );
  doubleClick(query('.task-title'));
  const input = query<HTMLInputElement>('input.inline-title');
  input.value = 'Typed';
  return { ...editor, cloud, input };
}

type Typing = ReturnType<typeof typingEditor>;

const titleOf = (saved: ProjectDocument) => saved.nodes.find((node) => node.id === 'a')?.data.title;

const cloudSaveAs = async (editor: Typing) => {
  const saveCloudProject = vi.fn(async (_session: unknown, saved: ProjectDocument) => cloudSummary({ name: saved.name }));
  const library = { connect: vi.fn(), disconnect: vi.fn(async () => undefined), replaceStore: vi.fn() } as unknown as LibraryController;
  const session = createCloudSession(
    editor.core,
    { cloud: library, resolveTemplateConflicts: async (p) => ({ project: p }) },
    { project: project(), source: '示例项目' },
    { desktop: false, cloudLogout: vi.fn(), saveCloudProject, openCloudProject: vi.fn(), rememberRecent: vi.fn(), forgetRecent: vi.fn(), saveDraft: vi.fn(), nextFrame: (run) => run() },
  );
  await act(() => session.saveAsCloudProject(fakeSession(), 'Flow'));
  return saveCloudProject.mock.calls[0][1];
};

describe('a save while a title is being typed', () => {
  it.each([
    [
      'Ctrl+S to the file',
      async (editor: Typing) => {
        key(editor.input, 's', { ctrlKey: true });
        await editor.settled();
        return editor.env.files.saveLocalProject.mock.calls[0][1];
      },
    ],
    [
      'Save from the file menu, the editor still focused',
      async (editor: Typing) => {
        act(() => editor.files.runFileCommand('save'));
        await editor.settled();
        return editor.env.files.saveLocalProject.mock.calls[0][1];
      },
    ],
    [
      'Ctrl+Shift+S to a local file',
      async (editor: Typing) => {
        editor.env.files.saveLocalProjectAs.mockResolvedValue(DESKTOP);
        key(editor.input, 'S', { ctrlKey: true, shiftKey: true });
        act(() => editor.files.chooseLocal('save-as'));
        await editor.settled();
        return editor.env.files.saveLocalProjectAs.mock.calls[0][0];
      },
    ],
    [
      'Ctrl+S to the open cloud project',
      async (editor: Typing) => {
        editor.core.set({ cloudProject: cloudSummary(), session: fakeSession() });
        key(editor.input, 's', { ctrlKey: true });
        await editor.settled();
        return editor.cloud.saveProject.mock.calls[0][1];
      },
    ],
    ['Save as to the cloud', cloudSaveAs],
    [
      'the automation folder\'s save',
      async (editor: Typing) => {
        const requests = createAutomationRequests(editor.core, editor.actions, {} as AutomationLibrary);
        const reply = await act(() => requests.handle({ file: { op: 'save' } }));
        expect(reply).toMatchObject({ ok: true, results: [{ op: 'project.save' }] });
        return editor.env.files.saveLocalProject.mock.calls[0][1];
      },
    ],
  ])('%s stores the typed title and reports the project saved with it', async (_entry, save) => {
    const editor = typingEditor();
    const saved = await save(editor);
    expect(titleOf(saved)).toBe('Typed');
    expect(titleOf(editor.core.get().document.project)).toBe('Typed');
    expect(editor.dirty()).toBe(false);
    // The editor closed as Enter closes it, and the rename is one undo step.
    expect(document.querySelector('input.inline-title')).toBeNull();
    expect(editor.core.get().document.history.undo).toHaveLength(1);
  });

  it('leaves an untouched title as it was: no step, nothing unsaved', async () => {
    const editor = typingEditor();
    editor.input.value = 'Old';
    key(editor.input, 's', { ctrlKey: true });
    await editor.settled();
    expect(titleOf(editor.env.files.saveLocalProject.mock.calls[0][1])).toBe('Old');
    expect(editor.core.get().document.history.undo).toHaveLength(0);
    expect(editor.dirty()).toBe(false);
    expect(document.querySelector('input.inline-title')).toBeNull();
  });
});
