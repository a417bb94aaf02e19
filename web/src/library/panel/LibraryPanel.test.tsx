// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import { cleanup, click, doubleClick, query, render } from '../../ui/render.testing';
import { setLanguage } from '../../i18n';
import { project } from '../../model/fixtures.testing';
import { buildLibraryCatalog, buildPanelCatalog, type LibraryCatalog } from '../catalog';
import { file, listing, preset } from '../library.testing';
import { buildAddNodeMenuItems } from './AddNodeMenu';
import { LibraryPanel, type LibraryPanelProps, type LibraryView } from './LibraryPanel';

beforeEach(() => setLanguage('en'));
afterEach(() => {
  cleanup();
  setLanguage('en');
});

// Presets: a comment and "Alpha" at the top, "Beta" in Tools (saved), "Gamma" in Tools/Deep; an empty folder Empty.
const own = project({
  templates: [
    preset('note', 'Memo', { kind: 'comment' }),
    preset('alpha', 'Alpha'),
    preset('beta', 'Beta', { groupId: 't' }),
    preset('gamma', 'Gamma', { groupId: 'd' }),
  ],
  libraryGroups: [
    { id: 't', title: 'Tools', path: 'Tools' },
    { id: 'd', title: 'Deep', path: 'Tools/Deep' },
    { id: 'e', title: 'Empty', path: 'Empty' },
  ],
});
const catalog = buildPanelCatalog(own, buildLibraryCatalog(listing([file('Tools/beta.json', 'beta', 'Beta')])));

function panel(overrides: Partial<LibraryPanelProps> = {}, view: LibraryView = { query: '', folded: [] }) {
  const props: LibraryPanelProps = {
    catalog,
    saveDisabled: false,
    view,
    onViewChange: vi.fn(),
    onAdd: vi.fn(),
    onSave: vi.fn(),
    onRemove: vi.fn(),
    onCreateGroup: vi.fn(),
    onRemoveGroup: vi.fn(),
    onCreateTemplate: vi.fn(),
    onMoveTemplate: vi.fn(),
    onReload: vi.fn(),
    onClose: vi.fn(),
    open: false,
    ...overrides,
  };
  return { props, ...render(<LibraryPanel {...props} />) };
}

const titles = () => [...document.querySelectorAll('.template-item:not([hidden]) b')].map((b) => b.textContent);
const item = (id: string) => query(`.template-item[data-template-id="${id}"]`);
const selectedIds = () => [...document.querySelectorAll('.template-item[aria-pressed="true"]')].map((b) => (b as HTMLElement).dataset.templateId);
const hints = () => [...document.querySelectorAll('.library-section')].map((section) => [section.getAttribute('aria-label'), section.querySelector(':scope > .library-list > .library-hint')?.textContent ?? '']);

function rightClick(target: Element): void {
  act(() => {
    target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }));
  });
}

describe('LibraryPanel', () => {
  it('lists top-level entries first, then folders, and finds comments by their keywords', () => {
    panel();
    expect(titles()).toEqual(['Alpha', 'Memo', 'Data Source', 'Parameters', 'Filter Records', 'Merge Data', 'Numeric Operation', 'Output', 'Comment', 'Image', 'Table', 'Dot', 'Beta', 'Gamma']);
    cleanup();
    panel({}, { query: 'note', folded: [] });
    expect(titles()).toEqual(['Memo', 'Comment']);
    cleanup();
    panel({}, { query: '   ', folded: [] });
    expect(titles()).toHaveLength(14);
  });

  it('names each row by its title and the subtitle it shows, and shows a cut title and the search placeholder whole on hover', () => {
    panel();
    const cases = [
      ['alpha', 'Node template: Alpha 0 inputs · 0 outputs'],
      ['filter', 'Node template: Filter Records 3 inputs · 1 outputs'],
      ['note', 'Node template: Memo Comment'],
      ['table', 'Node template: Table 3 rows · 3 columns'],
    ] as const;
    for (const [id, name] of cases) {
      const row = item(id);
      expect(row.getAttribute('aria-label')).toBe(name);
      // The name holds the row's visible text in the order it is shown.
      expect(row.querySelector('.template-text')!.textContent).toBe(name.slice('Node template: '.length));
      expect(row.querySelector('b')!.title).toBe(row.querySelector('b')!.textContent);
    }
    const search = query<HTMLInputElement>('.library-search input');
    expect(search.title).toBe(search.placeholder);
  });

  it('keeps every folder when a query hides all entries, with the right hint', () => {
    panel({}, { query: 'zzz', folded: [] });
    expect(titles()).toEqual([]);
    expect(hints()).toEqual([
      ['Basic', 'No matching nodes'],
      ['Empty', 'No matching nodes'],
      ['Tools', ''],
      ['Deep', 'No matching nodes'],
    ]);
    cleanup();
    panel();
    expect(hints().find(([name]) => name === 'Basic')![1]).toBe('');
    expect(hints().find(([name]) => name === 'Empty')![1]).toBe('Drop nodes here');
  });

  it('marks unsaved presets and their folders, and folds a folder through the view', () => {
    const { props } = panel();
    expect(item('beta').querySelector('.library-unsaved-mark')).toBeNull();
    expect(item('gamma').querySelector('.library-unsaved-mark')).not.toBeNull();
    const tools = query('.library-section[aria-label="Tools"] > .library-section-toggle');
    expect(tools.querySelector('.library-unsaved-mark')).not.toBeNull();
    click(tools);
    expect(props.onViewChange).toHaveBeenCalledWith({ query: '', folded: ['Tools'] });
  });

  it('selects ranges in document order across folders', () => {
    panel();
    click(item('alpha'));
    click(item('beta'), { shiftKey: true });
    expect(selectedIds()).toEqual(['alpha', 'note', 'source', 'parameters', 'filter', 'merge', 'math', 'output', 'comment', 'image', 'table', 'dot', 'beta']);
    // Ctrl+Shift adds the range from the anchor to what is already selected.
    click(item('gamma'));
    click(item('beta'), { ctrlKey: true });
    click(item('dot'), { shiftKey: true, ctrlKey: true });
    expect(selectedIds()).toEqual(['dot', 'beta', 'gamma']);
  });

  it('adds one node for a touch double-tap and ignores the double-click after it', () => {
    const { props } = panel();
    const tap = () =>
      act(() => {
        item('alpha').dispatchEvent(new PointerEvent('click', { bubbles: true, cancelable: true, pointerType: 'touch' }));
      });
    tap();
    tap();
    doubleClick(item('alpha'));
    expect(props.onAdd).toHaveBeenCalledTimes(1);
  });

  it('acts on the right-clicked preset alone when it was not selected, and disables Save for saved presets', () => {
    const { props } = panel();
    click(item('alpha'));
    click(item('gamma'), { ctrlKey: true });
    rightClick(item('beta'));
    expect(selectedIds()).toEqual(['beta']);
    const save = query<HTMLButtonElement>('[role="menuitem"]');
    expect(save.textContent).toContain('Save');
    expect(save.disabled).toBe(true);
    click([...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent?.includes('Delete'))!);
    expect(props.onRemove).toHaveBeenCalledWith(['beta']);
    rightClick(item('source'));
    expect(document.querySelector('[role="menuitem"]')).toBeNull();
  });

  it('keeps the form open with the translated error when creating a preset fails', async () => {
    const onCreateTemplate = vi.fn(async () => Promise.reject(new Error('节点库中已有同名节点，请使用其他名称。')));
    panel({ onCreateTemplate });
    click(query('.library-tools button[aria-label="New node"]'));
    const input = query<HTMLInputElement>('.library-group-form input');
    act(() => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(input, ' Twin ');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => {
      query('.library-group-form').dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    });
    expect(onCreateTemplate).toHaveBeenCalledWith('Twin', '');
    expect(query('.library-form-error').textContent).toBe('A node with this name already exists in the library. Choose a different name.');
    expect(query<HTMLInputElement>('.library-group-form input').value).toBe(' Twin ');
    expect(query('.library-group-form input').getAttribute('aria-invalid')).toBe('true');
  });
});

describe('buildAddNodeMenuItems', () => {
  it('nests folders before entries, with Basic holding the ten built-ins and empty folders empty', () => {
    const items = buildAddNodeMenuItems(catalog as LibraryCatalog, () => undefined);
    expect(items.map((menuItem) => menuItem.label)).toEqual(['Basic', 'Empty', 'Tools', 'Alpha', 'Memo']);
    expect((items[0].children as unknown[]).length).toBe(10);
    expect(items[1].children).toEqual([]);
    expect((items[2].children as { label: string }[]).map((child) => child.label)).toEqual(['Deep', 'Beta']);
  });
});
