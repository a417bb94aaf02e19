// @vitest-environment jsdom
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { cleanup, click, query, render } from '../../ui/render.testing';
import { ENABLED_KEY } from '../../telemetry/startup';
import { pressEscape, stubModalDialogs } from './dialogs.testing';
import { SettingsDialog } from './SettingsDialog';

let restoreDialogs: () => void;
beforeAll(() => {
  restoreDialogs = stubModalDialogs();
});
afterAll(() => restoreDialogs());
beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  setLanguage('en');
});

describe('SettingsDialog', () => {
  it('shows the telemetry switch, off by default in a browser, and follows it', () => {
    render(<SettingsDialog onClose={() => undefined} />);
    const checkbox = query<HTMLInputElement>('.telemetry-setting input[type="checkbox"]');
    expect(checkbox.checked).toBe(false);
    expect(query('#settings-title').textContent).toBe('Settings');
    expect(query('.telemetry-setting').textContent).toBe('Send optional usage statistics (Telemetry)');
    click(checkbox);
    expect(localStorage.getItem(ENABLED_KEY)).toBe('true');
    expect(checkbox.checked).toBe(true);
    click(checkbox);
    expect(localStorage.getItem(ENABLED_KEY)).toBe('false');
    expect(checkbox.checked).toBe(false);
  });

  it('is written in Chinese too', () => {
    setLanguage('zh-CN');
    render(<SettingsDialog onClose={() => undefined} />);
    expect(query('#settings-title').textContent).toBe('设置');
    expect(query('[aria-label="关闭设置"]')).toBeTruthy();
    expect(document.body.textContent).toContain('基础活跃和错误诊断始终开启');
  });

  it('closes on Escape, its close button and the backdrop, not on a click inside', () => {
    const onClose = vi.fn();
    render(<SettingsDialog onClose={onClose} />);
    const dialog = query<HTMLDialogElement>('dialog');
    expect(dialog.open).toBe(true);
    expect(dialog.className).toBe('replace-dialog project-dialog');
    click(query('.telemetry-setting span'));
    click(query('p'));
    expect(onClose).not.toHaveBeenCalled();
    expect(pressEscape(dialog).defaultPrevented).toBe(true);
    click(query('[aria-label="Close settings"]'));
    click(dialog);
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
