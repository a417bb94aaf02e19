// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { setLanguage } from '../../i18n';
import { cleanup, click, key, query, render } from '../../ui/render.testing';
import { AccountButton, type AccountButtonProps } from './AccountButton';
import { AppHeader, type AppHeaderProps } from './AppHeader';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

function header(overrides: Partial<AppHeaderProps> = {}): AppHeaderProps {
  return {
    hasProject: true,
    projectName: 'Plan',
    dirty: false,
    fileState: '已保存',
    onProjectNameChange: vi.fn(),
    fileMenu: { disabled: false, canSave: true, canExportPng: false, commands: ['new'], onCommand: vi.fn() },
    ...overrides,
  };
}

function type(input: HTMLInputElement, text: string) {
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

describe('AppHeader', () => {
  it('shows the name and the translated file state, and reports every edit of the name', () => {
    const p = header();
    render(<AppHeader {...p} />);
    const input = query<HTMLInputElement>('.project-field input');
    expect(input.getAttribute('aria-label')).toBe('Project name');
    expect(input.value).toBe('Plan');
    const state = query('.project-state');
    expect([state.className, state.textContent, state.title]).toEqual(['project-state', 'Saved', 'Saved']);
    type(input, 'Plan 2');
    expect(p.onProjectNameChange).toHaveBeenCalledWith('Plan 2');
  });

  it('marks unsaved changes', () => {
    render(<AppHeader {...header({ dirty: true })} />);
    const state = query('.project-state');
    expect([state.className, state.textContent, state.title]).toEqual(['project-state unsaved', 'Unsaved', 'Unsaved changes']);
  });

  it('leaves the project field empty without a project and omits optional parts', () => {
    render(<AppHeader {...header({ hasProject: false })} />);
    expect(query('.project-field').childElementCount).toBe(0);
    expect(document.querySelector('.hidden-file')).toBeNull();
    expect(document.querySelector('.cloud-account-button')).toBeNull();
    expect(query('.brand').getAttribute('aria-label')).toBe('Kelvaris');
  });

  it('passes the hidden file input to the editor', () => {
    const ref = { current: null as HTMLInputElement | null };
    const onImportFile = vi.fn();
    render(<AppHeader {...header({ fileInputRef: ref, onImportFile })} />);
    expect(ref.current).toBe(query('.hidden-file'));
    expect(ref.current?.getAttribute('aria-label')).toBe('Import project file');
    act(() => {
      ref.current?.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(onImportFile).toHaveBeenCalled();
  });
});

describe('AccountButton', () => {
  function account(overrides: Partial<AccountButtonProps> = {}): AccountButtonProps {
    return { session: null, disabled: false, onProjects: vi.fn(), onManage: vi.fn(), onLogout: vi.fn(), ...overrides };
  }
  const button = () => query<HTMLButtonElement>('.cloud-account-button');

  it('signs in through the cloud dialog while signed out', () => {
    const p = account();
    render(<AccountButton {...p} />);
    expect([button().getAttribute('aria-label'), button().textContent, button().getAttribute('aria-haspopup')]).toEqual([
      'Sign in to cloud',
      'Sign in',
      'dialog',
    ]);
    click(button());
    expect(p.onProjects).toHaveBeenCalled();
  });

  it('opens the account menu while signed in and closes it on sign-out', () => {
    const p = account({ session: { user: { username: 'ada' } } });
    const view = render(<AccountButton {...p} />);
    expect(button().className).toBe('icon-button cloud-account-button signed-in');
    expect(button().getAttribute('aria-label')).toBe('ada');
    key(button(), 'ArrowDown');
    const menu = query('.context-menu');
    expect(menu.getAttribute('aria-label')).toBe('Account menu');
    expect(menu.textContent).toBe('ManageCloud projectSign out');
    click(query('[data-context-item="logout"]'));
    expect(p.onLogout).toHaveBeenCalled();

    click(button());
    expect(document.querySelector('.context-menu')).not.toBeNull();
    view.rerender(<AccountButton {...p} session={null} />);
    expect(document.querySelector('.context-menu')).toBeNull();
  });
});
