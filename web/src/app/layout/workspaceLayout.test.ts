import { describe, expect, it } from 'vitest';
import { propertiesToggleExpanded, toggleProperties, workspaceLayout, type WorkspaceInput } from './workspaceLayout';

const base: WorkspaceInput = { hasCanvas: true, compact: false, focus: false, panel: null, inspectorVisible: true };

describe('workspaceLayout', () => {
  it.each<[string, Partial<WorkspaceInput>, string, Partial<ReturnType<typeof workspaceLayout>>]>([
    ['wide with the column', {}, 'workspace', { inspectorColumn: true, inspectorShown: true, backdrop: false }],
    ['wide without the column', { inspectorVisible: false }, 'workspace workspace-no-inspector', { inspectorShown: false }],
    ['no canvas', { hasCanvas: false, panel: 'inspector' }, 'workspace workspace-no-canvas', { inspectorShown: false, backdrop: false }],
    ['compact ignores the column setting', { compact: true }, 'workspace workspace-no-inspector', { inspectorShown: false }],
    [
      'compact with the properties drawer',
      { compact: true, panel: 'inspector' },
      'workspace workspace-no-inspector',
      { inspectorDrawer: true, inspectorShown: true, backdrop: true },
    ],
    ['compact library drawer', { compact: true, panel: 'library' }, 'workspace workspace-no-inspector', { libraryDrawer: true, backdrop: true }],
    // The wide layout has no properties drawer, even in full screen.
    ['wide with a stray inspector panel', { panel: 'inspector', inspectorVisible: false }, 'workspace workspace-no-inspector', { inspectorShown: false, backdrop: false }],
    ['full screen library drawer', { focus: true, panel: 'library' }, 'workspace', { libraryDrawer: true, inspectorColumn: true, backdrop: true }],
    [
      'full screen compact properties drawer',
      { focus: true, compact: true, panel: 'inspector' },
      'workspace workspace-no-inspector workspace-fullscreen-inspector',
      { inspectorDrawer: true },
    ],
  ])('%s', (_name, input, className, expected) => {
    const layout = workspaceLayout({ ...base, ...input });
    expect(layout.className).toBe(className);
    expect(layout).toMatchObject(expected);
  });
});

describe('properties toggle', () => {
  it('opens and closes the drawer in the compact layout and leaves the column setting alone', () => {
    const closed = { compact: true, panel: null, inspectorVisible: false } as const;
    expect(toggleProperties(closed)).toEqual({ panel: 'inspector', inspectorVisible: false });
    expect(toggleProperties({ ...closed, panel: 'inspector' })).toEqual({ panel: null, inspectorVisible: false });
    // An open library drawer is replaced by the properties drawer.
    expect(toggleProperties({ ...closed, panel: 'library' }).panel).toBe('inspector');
    expect(propertiesToggleExpanded({ ...closed, inspectorVisible: true })).toBe(false);
  });

  it('toggles the column in the wide layout', () => {
    const wide = { compact: false, panel: null, inspectorVisible: true } as const;
    expect(toggleProperties(wide)).toEqual({ panel: null, inspectorVisible: false });
    expect(propertiesToggleExpanded(wide)).toBe(true);
    expect(propertiesToggleExpanded({ ...wide, panel: 'inspector', inspectorVisible: false })).toBe(false);
  });
});
