// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { usePopupMenu } from './usePopupMenu';
import { cleanup, click, key, pointer, query, render } from './render.testing';

afterEach(cleanup);

function Menu({ disabled = false, initial = 0 }: { disabled?: boolean; initial?: number }) {
  const menu = usePopupMenu(disabled, initial);
  return (
    <div {...menu.anchorProps}>
      <button type="button" className="trigger" {...menu.triggerProps}>
        Open
      </button>
      {menu.shown && (
        <div {...menu.menuProps}>
          <button type="button">One</button>
          <button type="button" disabled>
            Two
          </button>
          <button type="button">Three</button>
          <button type="button" onClick={menu.dismiss}>
            Four
          </button>
        </div>
      )}
    </div>
  );
}

const trigger = () => query<HTMLButtonElement>('.trigger');
const menu = () => document.querySelector<HTMLElement>('[role="menu"]');
const entry = (text: string) => [...menu()!.querySelectorAll('button')].find((button) => button.textContent === text)!;

describe('usePopupMenu', () => {
  it('opens on click, links trigger and menu, and focuses the initial enabled entry', () => {
    render(<Menu initial={1} />);
    click(trigger());
    expect(trigger().getAttribute('aria-expanded')).toBe('true');
    expect(trigger().getAttribute('aria-controls')).toBe(menu()!.id);
    expect(trigger().getAttribute('aria-haspopup')).toBe('menu');
    expect(document.activeElement).toBe(entry('Three'));
    click(trigger());
    expect(menu()).toBeNull();
  });

  it.each([
    ['ArrowDown', 'One'],
    ['ArrowUp', 'Four'],
  ])('opens with %s on the trigger and focuses %s', (keyName, focused) => {
    render(<Menu initial={2} />);
    trigger().focus();
    expect(key(trigger(), keyName).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(entry(focused));
  });

  it('moves with wrap-around and dismisses to the trigger on Escape', () => {
    render(<Menu />);
    click(trigger());
    key(entry('One'), 'ArrowUp');
    expect(document.activeElement).toBe(entry('Four'));
    key(entry('Four'), 'ArrowDown');
    expect(document.activeElement).toBe(entry('One'));
    key(entry('One'), 'Escape');
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(trigger());
  });

  it('closes on a press outside and when disabled', () => {
    const view = render(<Menu />);
    click(trigger());
    pointer(entry('One'), 'pointerdown');
    expect(menu()).not.toBeNull();
    pointer(document.body, 'pointerdown');
    expect(menu()).toBeNull();

    click(trigger());
    view.rerender(<Menu disabled />);
    expect(menu()).toBeNull();
    view.rerender(<Menu />);
    expect(menu()).toBeNull();
  });
});
