// Helpers for dialog tests under jsdom, which lacks modal dialogs.
import { act } from 'react';

/** Gives jsdom's dialog element the modal calls it lacks; returns the undo. */
export function stubModalDialogs(): () => void {
  const proto = HTMLDialogElement.prototype as unknown as Record<'showModal' | 'close', unknown>;
  const original = { showModal: proto.showModal, close: proto.close };
  proto.showModal = function (this: HTMLDialogElement) {
    this.setAttribute('open', '');
  };
  proto.close = function (this: HTMLDialogElement) {
    this.removeAttribute('open');
    this.dispatchEvent(new Event('close'));
  };
  return () => {
    proto.showModal = original.showModal;
    proto.close = original.close;
  };
}

/** Types a value into a controlled input the way a user's edit reaches React. */
export function typeInto(input: HTMLInputElement, value: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
  act(() => {
    setter?.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** The browser's Escape: a cancelable cancel event on the dialog. */
export function pressEscape(dialog: HTMLDialogElement): Event {
  const event = new Event('cancel', { cancelable: true });
  act(() => {
    dialog.dispatchEvent(event);
  });
  return event;
}

export function buttonByText(text: string, scope: ParentNode = document): HTMLButtonElement {
  const button = [...scope.querySelectorAll('button')].find((candidate) => candidate.textContent === text);
  if (!button) throw new Error(`No button reads ${text}`);
  return button;
}
