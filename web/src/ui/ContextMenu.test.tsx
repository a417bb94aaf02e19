// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../i18n';
import { ContextMenu } from './ContextMenu';
import type { ContextMenuItem } from './contextMenuModel';
import type { MenuAnchor } from './placement';
import { cleanup, click, key, pointer, query, render } from './render.testing';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

function items(overrides: Partial<Record<string, Partial<ContextMenuItem>>> = {}): ContextMenuItem[] {
  return [
    { id: 'copy', label: 'Copy', run: vi.fn(), ...overrides.copy },
    { id: 'off', label: 'Disabled', disabled: true, run: vi.fn() },
    { id: 'add', label: 'Add', children: [{ label: 'Task', run: vi.fn() }, { label: 'Dot', run: vi.fn() }], ...overrides.add },
    { id: 'delete', label: 'Delete', danger: true, run: vi.fn() },
  ];
}

function pointAnchor(): MenuAnchor {
  return { x: 10, y: 20, trigger: document.body };
}

const panels = () => [...document.querySelectorAll<HTMLElement>('.context-menu')];
const item = (itemKey: string, level = 0) => query<HTMLButtonElement>(`[data-context-item="${itemKey}"]`, panels()[level]);

describe('ContextMenu', () => {
  it('draws the root level into the body and focuses its first enabled item', () => {
    render(<ContextMenu id="menu" anchor={pointAnchor()} label="Canvas" items={items()} onClose={vi.fn()} />);
    const [root] = panels();
    expect(root.parentElement).toBe(document.body);
    expect(root.id).toBe('menu');
    expect(root.getAttribute('aria-label')).toBe('Canvas');
    expect(root.className).toBe('popup-menu context-menu');
    expect(document.activeElement).toBe(item('copy'));
    expect(item('delete').className).toBe('context-danger');
    expect(item('add').getAttribute('aria-haspopup')).toBe('menu');
  });

  it('opens a submenu on click, labels and links it, and focuses its first entry', () => {
    render(<ContextMenu id="menu" anchor={pointAnchor()} label="Canvas" items={items()} onClose={vi.fn()} />);
    click(item('add'));
    const [, submenu] = panels();
    expect(submenu.id).toBe('menu-1');
    expect(submenu.getAttribute('aria-label')).toBe('Add');
    expect(item('add').getAttribute('aria-expanded')).toBe('true');
    expect(item('add').getAttribute('aria-controls')).toBe('menu-1');
    expect(document.activeElement).toBe(item('Task', 1));
  });

  it('calls a function submenu each time it opens', () => {
    let round = 0;
    const children = vi.fn(() => [{ label: `Entry ${++round}`, run: vi.fn() }]);
    render(<ContextMenu anchor={pointAnchor()} label="Canvas" items={items({ add: { children } })} onClose={vi.fn()} />);
    click(item('add'));
    expect(panels()[1].textContent).toBe('Entry 1');
    key(item('Entry 1', 1), 'ArrowLeft');
    expect(panels()).toHaveLength(1);
    expect(document.activeElement).toBe(item('add'));
    key(item('add'), 'ArrowRight');
    expect(panels()[1].textContent).toBe('Entry 2');
    expect(children).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['its empty label', 'Nothing here', 'Nothing here'],
    ['the default text', undefined, 'No nodes to add'],
  ])('shows %s in an empty submenu', (_name, emptyLabel, text) => {
    render(
      <ContextMenu anchor={pointAnchor()} label="Canvas" items={items({ add: { children: [], emptyLabel } })} onClose={vi.fn()} />,
    );
    click(item('add'));
    expect(query('.context-empty', panels()[1]).textContent).toBe(text);
  });

  it('closes before running the chosen action', () => {
    const order: string[] = [];
    const onClose = vi.fn(() => order.push('close'));
    const run = vi.fn(() => order.push('run'));
    render(<ContextMenu anchor={pointAnchor()} label="Canvas" items={items({ copy: { run } })} onClose={onClose} />);
    click(item('copy'));
    expect(order).toEqual(['close', 'run']);
  });

  it('moves among enabled items with wrap-around, skipping disabled ones', () => {
    render(<ContextMenu anchor={pointAnchor()} label="Canvas" items={items()} onClose={vi.fn()} />);
    key(item('copy'), 'ArrowDown');
    expect(document.activeElement).toBe(item('add'));
    key(item('add'), 'End');
    expect(document.activeElement).toBe(item('delete'));
    const event = key(item('delete'), 'ArrowDown');
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(item('copy'));
  });

  it('closes submenus when moving along their parent level', () => {
    render(<ContextMenu anchor={pointAnchor()} label="Canvas" items={items()} onClose={vi.fn()} />);
    pointer(item('add'), 'pointerover');
    expect(panels()).toHaveLength(2);
    expect(document.activeElement).toBe(item('add'));
    key(item('add'), 'ArrowUp');
    expect(panels()).toHaveLength(1);
  });

  it('starts with all submenus closed for a new anchor object', () => {
    const props = { label: 'Canvas', items: items(), onClose: vi.fn() };
    const view = render(<ContextMenu anchor={pointAnchor()} {...props} />);
    click(item('add'));
    expect(panels()).toHaveLength(2);
    view.rerender(<ContextMenu anchor={pointAnchor()} {...props} />);
    expect(panels()).toHaveLength(1);
  });

  it('closes on Escape and returns focus to the trigger', () => {
    const trigger = document.createElement('button');
    document.body.append(trigger);
    const onClose = vi.fn();
    render(<ContextMenu anchor={{ trigger }} label="Tabs" items={items()} onClose={onClose} />);
    expect(panels()[0].classList.contains('anchored-menu')).toBe(true);
    key(item('copy'), 'Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(trigger);
    trigger.remove();
  });

  it('focuses the last item of an element-anchored menu opened with ArrowUp', () => {
    const trigger = document.createElement('button');
    document.body.append(trigger);
    render(<ContextMenu anchor={{ trigger, focusLast: true }} label="Tabs" items={items()} onClose={vi.fn()} />);
    expect(document.activeElement).toBe(item('delete'));
    trigger.remove();
  });

  it('closes on a press outside the menu but not inside it', () => {
    const onClose = vi.fn();
    render(<ContextMenu anchor={pointAnchor()} label="Canvas" items={items()} onClose={onClose} />);
    pointer(item('copy'), 'pointerdown');
    expect(onClose).not.toHaveBeenCalled();
    pointer(document.body, 'pointerdown');
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
