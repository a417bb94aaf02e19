// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { saveWorkspaceDraft } from '../../files/workspaceDraft';
import { rememberRecentProject } from '../../files/recentProjects';
import { project } from '../../model/fixtures.testing';
import { cleanup, click, key, query, render } from '../../ui/render.testing';
import { fileMenuCommands, type FileCommandId } from './fileMenuModel';
import { FileMenu, type FileMenuProps } from './FileMenu';

const host = vi.hoisted(() => ({ desktop: false }));
vi.mock('../../host', () => ({
  get isDesktop() {
    return host.desktop;
  },
}));

const ALL: FileCommandId[] = fileMenuCommands.map((command) => command.id);

beforeEach(() => {
  setLanguage('en');
  localStorage.clear();
  host.desktop = false;
});
afterEach(cleanup);

function props(overrides: Partial<FileMenuProps> = {}): FileMenuProps {
  return { disabled: false, canSave: true, canExportPng: true, commands: ALL, onCommand: vi.fn(), ...overrides };
}

const trigger = () => query<HTMLButtonElement>('.file-menu-button');
const panels = () => [...document.querySelectorAll<HTMLElement>('.context-menu')];
const labels = (level = 0) => [...panels()[level].querySelectorAll('[role="menuitem"]')].map((item) => item.textContent);
const item = (id: string, level = 0) => query<HTMLButtonElement>(`[data-context-item="${id}"]`, panels()[level]);

describe('FileMenu', () => {
  it('lists seven rows in a browser with their shortcuts and runs the chosen command', () => {
    const onCommand = vi.fn();
    render(<FileMenu {...props({ onCommand, onOpenRecent: vi.fn() })} />);
    expect(trigger().getAttribute('aria-label')).toBe('File menu');
    click(trigger());
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    expect(panels()[0].getAttribute('aria-label')).toBe('File');
    expect(labels()).toEqual([
      'New',
      'OpenCtrl+O',
      'SaveCtrl+S',
      'Save asCtrl+Shift+S',
      'Export high-resolution PNG',
      'Settings',
      'Help',
    ]);
    click(item('save-as'));
    expect(onCommand).toHaveBeenCalledWith('save-as');
    expect(panels()).toHaveLength(0);
  });

  it('disables saving without a project and export without nodes, and lists only the commands given', () => {
    render(<FileMenu {...props({ canSave: false, canExportPng: false, commands: ['new', 'save', 'export-png'] })} />);
    click(trigger());
    expect(labels()).toEqual(['New', 'SaveCtrl+S', 'Export high-resolution PNG']);
    expect(item('new').disabled).toBe(false);
    expect(item('save').disabled).toBe(true);
    expect(item('export-png').disabled).toBe(true);
  });

  it.each([
    ['ArrowDown', 'new'],
    ['ArrowUp', 'help'],
  ])('%s on the closed trigger opens the menu at %s and goes no further', (keyName, focused) => {
    const outer = vi.fn();
    const view = render(
      <div onKeyDown={outer}>
        <FileMenu {...props()} />
      </div>,
    );
    const event = key(trigger(), keyName);
    expect(event.defaultPrevented).toBe(true);
    expect(outer).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(item(focused));
    view.unmount();
  });

  it('closes when it becomes disabled and cannot be opened while disabled', () => {
    const view = render(<FileMenu {...props()} />);
    click(trigger());
    expect(panels()).toHaveLength(1);
    view.rerender(<FileMenu {...props({ disabled: true })} />);
    expect(panels()).toHaveLength(0);
    expect(trigger().disabled).toBe(true);
    key(trigger(), 'ArrowDown');
    expect(panels()).toHaveLength(0);
    view.rerender(<FileMenu {...props()} />);
    expect(panels()).toHaveLength(0);
  });

  describe('recent projects on the desktop', () => {
    beforeEach(() => {
      host.desktop = true;
    });

    it('shows the empty text when nothing is stored', () => {
      render(<FileMenu {...props({ onOpenRecent: vi.fn(), onRestoreDraft: vi.fn() })} />);
      click(trigger());
      click(item('recent'));
      expect(panels()[1].textContent).toBe('No recent projects yet.');
    });

    it('offers a dirty draft first while no project is open, then the recent entries', () => {
      saveWorkspaceDraft(project({ name: '' }), true);
      rememberRecentProject({ kind: 'local', target: '/home/ada/plan.kelvaris', name: 'Plan' }, undefined, 1);
      const onOpenRecent = vi.fn();
      const onRestoreDraft = vi.fn();
      render(<FileMenu {...props({ canSave: false, onOpenRecent, onRestoreDraft })} />);
      click(trigger());
      click(item('recent'));
      expect(labels(1)).toEqual(['Recover unsaved draftUntitled project', 'Plan/home/ada/plan.kelvaris']);
      click(item('recover-draft', 1));
      expect(onRestoreDraft).toHaveBeenCalledWith(expect.objectContaining({ name: '' }), 0);

      click(trigger());
      click(item('recent'));
      click(item('local:/home/ada/plan.kelvaris', 1));
      expect(onOpenRecent).toHaveBeenCalledWith(expect.objectContaining({ kind: 'local', name: 'Plan' }));
    });

    it.each([
      ['a project is open', { canSave: true }, true],
      ['the draft is clean', { canSave: false }, false],
    ])('offers no draft when %s', (_name, overrides, dirty) => {
      saveWorkspaceDraft(project({ name: 'Draft' }), dirty);
      render(<FileMenu {...props({ ...overrides, onOpenRecent: vi.fn(), onRestoreDraft: vi.fn() })} />);
      click(trigger());
      click(item('recent'));
      expect(panels()[1].textContent).toBe('No recent projects yet.');
    });

    it('leaves the row out without an open action', () => {
      render(<FileMenu {...props()} />);
      click(trigger());
      expect(panels()[0].querySelector('[data-context-item="recent"]')).toBeNull();
    });
  });
});
