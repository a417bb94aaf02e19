// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { setLanguage } from '../../i18n';
import { cleanup, click, query, render } from '../../ui/render.testing';
import { PasswordAdviceToast, ToastNotice } from './Notification';
import { useToast, type ToastControl } from './useToast';

let control: ToastControl;

function Host() {
  control = useToast();
  return control.toast ? <ToastNotice toast={control.toast} onDismiss={control.dismissToast} /> : null;
}

const toastText = () => document.querySelector('.toast-message')?.textContent ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  setLanguage('en');
  render(<Host />);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

describe('the notification', () => {
  it('shows an error as an alert, translated, for 8.5 seconds', () => {
    act(() => control.showToast({ message: '文件不是 Kelvaris 项目。', error: true }));
    expect(query('.toast').className).toBe('toast toast-error');
    expect(query('.toast').getAttribute('role')).toBe('alert');
    expect(toastText()).toBe('This file is not a Kelvaris project.');
    advance(8499);
    expect(toastText()).not.toBeNull();
    advance(1);
    expect(toastText()).toBeNull();
  });

  it('restarts the time for a new notification, with the new one’s length', () => {
    act(() => control.showToast({ message: 'failed', error: true }));
    advance(1000);
    act(() => control.showToast({ message: '项目已打开' }));
    expect(query('.toast').getAttribute('role')).toBe('status');
    advance(2699);
    expect(toastText()).toBe('Project opened');
    advance(1);
    expect(toastText()).toBeNull();
  });

  it('restarts the time when the same text is shown again', () => {
    act(() => control.showToast({ message: 'saved' }));
    advance(2000);
    act(() => control.showToast({ message: 'saved' }));
    advance(2000);
    expect(toastText()).toBe('saved');
  });

  it('is removed by its close button', () => {
    act(() => control.showToast({ message: 'saved' }));
    click(query('[aria-label="Dismiss notification"]'));
    expect(toastText()).toBeNull();
  });
});

describe('PasswordAdviceToast', () => {
  it('offers to change the password later or now', () => {
    const onLater = vi.fn();
    const onChangePassword = vi.fn();
    render(<PasswordAdviceToast onLater={onLater} onChangePassword={onChangePassword} />);
    const advice = query('.toast-password-advice');
    expect(query('[role="status"]', advice).textContent).toBe(
      'This is your first sign-in. We recommend changing your initial password.',
    );
    const [later, change] = advice.querySelectorAll('.cloud-item-actions button');
    click(later!);
    click(change!);
    expect([later?.textContent, change?.textContent]).toEqual(['Change later', 'Change password']);
    expect([onLater.mock.calls.length, onChangePassword.mock.calls.length]).toEqual([1, 1]);
  });
});
