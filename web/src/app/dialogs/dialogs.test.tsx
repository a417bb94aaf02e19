// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { setLanguage } from '../../i18n';
import { cleanup, click, query, render } from '../../ui/render.testing';
import { ConfirmCloseDialog, ConfirmReplaceDialog } from './ConfirmReplaceDialog';
import { DialogShell } from './DialogShell';
import { buttonByText, pressEscape, stubModalDialogs } from './dialogs.testing';
import { LocalCloudChooser } from './LocalCloudChooser';
import { PresetConflictDialog } from './PresetConflictDialog';
import { ShortcutsDialog } from './ShortcutsDialog';

let restoreDialogs: () => void;
beforeAll(() => {
  restoreDialogs = stubModalDialogs();
});
afterAll(() => restoreDialogs());
beforeEach(() => setLanguage('en'));
afterEach(() => {
  cleanup();
  setLanguage('en');
});

describe('modal behaviour', () => {
  it('opens modally and closes only on the backdrop, Escape or the close button', () => {
    const onClose = vi.fn();
    render(
      <DialogShell title="Files" className="extra" onClose={onClose}>
        <p className="inside">body</p>
      </DialogShell>,
    );
    const dialog = query<HTMLDialogElement>('dialog');
    expect(dialog.open).toBe(true);
    expect(dialog.className).toBe('replace-dialog project-dialog extra');
    expect(document.getElementById(dialog.getAttribute('aria-labelledby') ?? '')?.textContent).toBe('Files');

    click(query('.inside'));
    expect(onClose).not.toHaveBeenCalled();
    click(dialog);
    expect(pressEscape(dialog).defaultPrevented).toBe(true);
    click(query('[aria-label="Close file dialog"]'));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('opens again when the browser closes it while its owner still shows it', () => {
    render(<DialogShell title="Busy" onClose={() => undefined} />);
    const dialog = query<HTMLDialogElement>('dialog');
    act(() => dialog.close());
    expect(dialog.open).toBe(true);
  });
});

describe('LocalCloudChooser', () => {
  it.each([
    ['open', 'Open project', 'Open local project', 'Open cloud project'],
    ['save-as', 'Save as', 'Save as local project', 'Save as cloud project'],
  ] as const)('in the %s view focuses the local choice', (view, title, local, cloud) => {
    const onLocal = vi.fn();
    const onCloud = vi.fn();
    render(<LocalCloudChooser view={view} onLocal={onLocal} onCloud={onCloud} onClose={() => undefined} />);
    expect(query('h2').textContent).toBe(title);
    const [first, second] = query('.project-options').querySelectorAll('button');
    expect(document.activeElement).toBe(first);
    expect([first?.textContent, second?.textContent]).toEqual([local, cloud]);
    click(first!);
    click(second!);
    expect([onLocal.mock.calls.length, onCloud.mock.calls.length]).toEqual([1, 1]);
  });
});

describe('PresetConflictDialog', () => {
  const conflicts = [
    { embedded: { id: 't1', title: 'Load' }, local: { id: 't1', title: 'Load' } },
    { embedded: { id: 't2', title: 'Save' }, local: { id: 't2', title: 'Store' } },
  ];

  it('lists the conflicts and answers each choice', () => {
    const onChoose = vi.fn();
    render(<PresetConflictDialog conflicts={conflicts} onChoose={onChoose} />);
    const items = [...document.querySelectorAll('.template-conflict-list li')].map((item) => item.textContent);
    expect(items).toEqual(['Load', 'SaveLibrary name: Store']);
    expect(document.activeElement).toBe(buttonByText('Cancel'));

    click(buttonByText('Cancel'));
    click(buttonByText('Keep project definitions'));
    click(buttonByText('Replace with library definitions'));
    pressEscape(query<HTMLDialogElement>('dialog'));
    expect(onChoose.mock.calls).toEqual([[null], ['project'], ['local'], [null]]);
  });
});

describe('ConfirmReplaceDialog and ConfirmCloseDialog', () => {
  it.each([
    ['the open project', false, false, '#replace-title', 'Discard unsaved changes?', 'Continuing will replace the current project.', 'Continue'],
    ['the unsaved draft', false, true, '#replace-title', 'Discard unsaved changes?', 'Continuing will replace the unsaved draft.', 'Continue'],
    ['a sign-out', true, false, '#replace-title', 'Sign out', 'Discard unsaved project changes and sign out?', 'Confirm'],
    ['closing', null, false, '#close-title', 'Discard unsaved changes?', 'The window will close and the unsaved changes to the cloud project will be lost.', 'Continue'],
  ])('asks about %s', (_what, signingOut, replacesDraft, title, heading, text, action) => {
    const onCancel = vi.fn();
    const onContinue = vi.fn();
    render(
      signingOut === null ? (
        <ConfirmCloseDialog onCancel={onCancel} onContinue={onContinue} />
      ) : (
        <ConfirmReplaceDialog signingOut={signingOut} replacesDraft={replacesDraft} onCancel={onCancel} onContinue={onContinue} />
      ),
    );
    expect(query(title).textContent).toBe(heading);
    expect(query('dialog').getAttribute('aria-labelledby')).toBe(title.slice(1));
    expect(query('dialog p').textContent).toBe(text);
    expect(document.activeElement).toBe(buttonByText('Cancel'));
    click(buttonByText(action));
    expect(onContinue).toHaveBeenCalledTimes(1);
    click(query('dialog'));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});

describe('ShortcutsDialog', () => {
  it('shows the rows and the footer in the interface language', () => {
    render(<ShortcutsDialog onClose={() => undefined} />);
    expect(document.activeElement).toBe(query('[aria-label="Close help"]'));
    expect(document.querySelectorAll('.shortcut-list dt kbd')).toHaveLength(24);
    expect(query('.shortcut-list dd').textContent).toBe('Select nodes or any connections intersecting the selection box');
    expect(query('.shortcut-footer').textContent).toBe(
      'Run kelvaris-cli --help for automation commands. See AI-CLI.md for AI usage.',
    );

    act(() => setLanguage('zh-CN'));
    expect(query('#shortcuts-title').textContent).toBe('快捷键与画布操作');
    expect(query('.shortcut-footer').textContent).toBe('自动化命令可通过 kelvaris-cli --help 查看。AI 操作说明见 AI-CLI.md。');
    expect(query('.shortcut-footer kbd').textContent).toBe('kelvaris-cli --help');
  });
});
