// Rendering helpers for component tests that run under jsdom.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  host: HTMLDivElement;
  root: Root;
  rerender(element: ReactNode): void;
  unmount(): void;
}

const mounted = new Set<Rendered>();

export function render(element: ReactNode): Rendered {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(element));
  const rendered: Rendered = {
    host,
    root,
    rerender: (next) => act(() => root.render(next)),
    unmount: () => {
      if (!mounted.delete(rendered)) return;
      act(() => root.unmount());
      host.remove();
    },
  };
  mounted.add(rendered);
  return rendered;
}

/** Unmounts everything `render` mounted; call from `afterEach`. */
export function cleanup(): void {
  for (const rendered of [...mounted]) rendered.unmount();
}

export function key(target: Element, keyName: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: keyName, bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

export function click(target: Element, init: MouseEventInit = {}): void {
  act(() => {
    target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));
  });
}

export function doubleClick(target: Element): void {
  act(() => {
    target.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true }));
  });
}

export function pointer(target: EventTarget, type: string, init: PointerEventInit = {}): PointerEvent {
  const event = new PointerEvent(type, { bubbles: true, cancelable: true, pointerType: 'mouse', ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

export function focus(target: HTMLElement): void {
  act(() => target.focus());
}

export function blur(target: HTMLElement): void {
  act(() => target.blur());
}

export function query<E extends Element = HTMLElement>(selector: string, scope: ParentNode = document): E {
  const element = scope.querySelector<E>(selector);
  if (!element) throw new Error(`No element matches ${selector}`);
  return element;
}
