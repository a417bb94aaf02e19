// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { cleanup, key, pointer, query, render } from '../../ui/render.testing';
import { InspectorResizer } from './InspectorResizer';

let workspaceWidth = 1000;

beforeEach(() => {
  setLanguage('en');
  workspaceWidth = 1000;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width: 290 } as DOMRect);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('workspace') ? workspaceWidth : 0;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function mount() {
  render(
    <div className="workspace">
      <aside id="panel">
        <InspectorResizer panelId="panel" />
      </aside>
    </div>,
  );
  return { handle: query('.inspector-resize'), workspace: query('.workspace') };
}

const preferred = (workspace: HTMLElement) => workspace.style.getPropertyValue('--preferred-inspector-width');

describe('InspectorResizer', () => {
  it('announces its range and widens the column when dragged left, up to half the workspace', () => {
    const { handle, workspace } = mount();
    expect(handle.getAttribute('aria-label')).toBe('Resize properties panel');
    expect([handle.getAttribute('aria-valuemin'), handle.getAttribute('aria-valuemax'), handle.getAttribute('aria-valuenow')]).toEqual([
      '240',
      '500',
      '290',
    ]);
    pointer(handle, 'pointerdown', { button: 0, clientX: 700, pointerId: 1 });
    expect(document.activeElement).toBe(handle);
    pointer(handle, 'pointermove', { clientX: 650, pointerId: 1 });
    expect(preferred(workspace)).toBe('340px');
    // Another pointer does not steer the drag.
    pointer(handle, 'pointermove', { clientX: 0, pointerId: 2 });
    expect(preferred(workspace)).toBe('340px');
    pointer(handle, 'pointermove', { clientX: 100, pointerId: 1 });
    expect(preferred(workspace)).toBe('500px');
    pointer(handle, 'lostpointercapture', { pointerId: 1 });
    pointer(handle, 'pointermove', { clientX: 900, pointerId: 1 });
    expect(preferred(workspace)).toBe('500px');
  });

  it('ignores presses of other buttons', () => {
    const { handle, workspace } = mount();
    pointer(handle, 'pointerdown', { button: 2, clientX: 700, pointerId: 1 });
    pointer(handle, 'pointermove', { clientX: 600, pointerId: 1 });
    expect(preferred(workspace)).toBe('');
  });

  it('steps by 16 px with the arrow keys and keeps 240 px on a narrow workspace', () => {
    const { handle, workspace } = mount();
    expect(key(handle, 'ArrowLeft').defaultPrevented).toBe(true);
    expect(preferred(workspace)).toBe('306px');
    key(handle, 'ArrowRight');
    key(handle, 'ArrowRight');
    expect(preferred(workspace)).toBe('274px');
    workspaceWidth = 470;
    key(handle, 'ArrowLeft');
    expect(preferred(workspace)).toBe('240px');
  });
});
