// @vitest-environment jsdom
import { act } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as cloudClient from '../../cloud';
import { cleanup, click, query, render } from '../../ui/render.testing';
import { setLanguage } from '../../i18n';
import { buttonByText, pressEscape, stubModalDialogs, typeInto } from '../dialogs/dialogs.testing';
import { deferred } from '../actions/actions.testing';
import { CloudDialog, type CloudDialogProps } from './CloudDialog';
import { cloudSummary, fakeSession } from './cloud.testing';

vi.mock('../../cloud', async (original) => ({
  ...(await original<typeof cloudClient>()),
  cloudLogin: vi.fn(),
  cloudLogout: vi.fn(async () => undefined),
  listCloudProjects: vi.fn(),
  openCloudProject: vi.fn(),
  deleteCloudProject: vi.fn(async () => undefined),
}));
const client = vi.mocked(cloudClient);

let restoreDialogs: () => void;
beforeAll(() => {
  restoreDialogs = stubModalDialogs();
});
afterAll(() => restoreDialogs());
beforeEach(() => {
  setLanguage('en');
  vi.clearAllMocks();
});
afterEach(() => cleanup());

const settle = () => act(async () => undefined);
const ONE = cloudSummary({ name: 'One' });
const TWO = cloudSummary({ id: '00000000-0000-4000-8000-000000000002', name: 'Two' });

function dialog(overrides: Partial<CloudDialogProps> = {}) {
  const props: CloudDialogProps = {
    view: 'projects',
    session: fakeSession(),
    current: null,
    projectName: 'Flow',
    dirty: false,
    onLogin: vi.fn(async () => undefined),
    onSaveAs: vi.fn(async () => undefined),
    onOpen: vi.fn(async () => undefined),
    onDelete: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
  const rendered = render(<CloudDialog {...props} />);
  return { props, rerender: (next: Partial<CloudDialogProps>) => rendered.rerender(<CloudDialog {...props} {...next} />) };
}

const names = () => [...document.querySelectorAll('.cloud-item-name')].map((name) => name.textContent);

describe('the cloud dialog', () => {
  it('lists the projects, dropping a list that arrives after the view changed, and cannot be closed while loading', async () => {
    const first = deferred<cloudClient.CloudProjectSummary[]>();
    client.listCloudProjects.mockReturnValueOnce(first.promise).mockResolvedValueOnce([TWO]);
    const { props, rerender } = dialog({ current: TWO });
    pressEscape(query('dialog'));
    expect(props.onClose).not.toHaveBeenCalled();
    rerender({ view: 'open' });
    await settle();
    first.resolve([ONE]);
    await settle();
    expect(names()).toEqual(['Two']);
    expect(query('.cloud-item small').textContent).toMatch(/^Current project · /);
    // The open view offers no deletion.
    expect(document.querySelector('.cloud-delete')).toBeNull();
    pressEscape(query('dialog'));
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('asks before opening over unsaved changes, and always before deleting', async () => {
    client.listCloudProjects.mockResolvedValue([ONE, TWO]);
    const opened = { project: ONE, document: {} as never, removedInputEdges: 0 };
    client.openCloudProject.mockResolvedValue(opened);
    const { props } = dialog({ dirty: true });
    await settle();
    click(query('[aria-label="Open cloud project One"]'));
    expect(query('.cloud-confirm').textContent).toContain('Discard unsaved changes and open “One”?');
    expect(client.openCloudProject).not.toHaveBeenCalled();
    click(buttonByText('Confirm'));
    await settle();
    expect(props.onOpen).toHaveBeenCalledWith(opened);

    click(query('[aria-label="Delete cloud project Two"]'));
    expect(query('.cloud-confirm').textContent).toContain('Permanently delete the cloud project “Two”?');
    click(buttonByText('Confirm'));
    await settle();
    expect(client.deleteCloudProject).toHaveBeenCalledWith(props.session, TWO);
    expect(props.onDelete).toHaveBeenCalledWith(TWO.id);
    expect(names()).toEqual(['One']);
    expect(query('[role="status"]').textContent).toBe('Deleted “Two”.');
  });

  it('empties the password at once, and ends the server session when the editor refuses the sign-in', async () => {
    const login = { ...fakeSession(), firstLogin: true };
    client.cloudLogin.mockResolvedValue(login);
    const onLogin = vi.fn(async () => {
      throw new Error('下载云端预定义节点失败。');
    });
    dialog({ session: null, onLogin });
    typeInto(query<HTMLInputElement>('input[autocomplete="username"]'), 'ann');
    const password = query<HTMLInputElement>('input[type="password"]');
    typeInto(password, 'secret-password');
    act(() => {
      query('form').dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    });
    expect(password.value).toBe('');
    await settle();
    expect(client.cloudLogin).toHaveBeenCalledWith('ann', 'secret-password');
    const { firstLogin: _, ...session } = login;
    expect(onLogin).toHaveBeenCalledWith(session, true);
    expect(client.cloudLogout).toHaveBeenCalledWith(session);
    expect(query('[role="alert"]').textContent).toBe('Could not download the cloud presets.');
  });

  it('saves as under the trimmed name, never an empty one', async () => {
    const { props } = dialog({ view: 'save-as', projectName: '' });
    const name = query<HTMLInputElement>('.cloud-form input');
    expect(name.value).toBe('Untitled project');
    typeInto(name, '   ');
    expect(buttonByText('Save as').disabled).toBe(true);
    typeInto(name, '  Plan B ');
    click(buttonByText('Save as'));
    await settle();
    expect(props.onSaveAs).toHaveBeenCalledWith(props.session, 'Plan B');
    expect(client.listCloudProjects).not.toHaveBeenCalled();
  });
});
