// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '../../ui/render.testing';
import { compactLayoutQuery, useCompactLayout } from './compactLayout';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function stubMediaQuery(initial: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initial,
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
  };
  const matchMedia = vi.fn(() => query);
  vi.stubGlobal('matchMedia', matchMedia);
  return {
    matchMedia,
    listeners,
    change(next: boolean) {
      query.matches = next;
      act(() => listeners.forEach((listener) => listener()));
    },
  };
}

function Probe() {
  return <span>{useCompactLayout() ? 'compact' : 'wide'}</span>;
}

describe('useCompactLayout', () => {
  it('reads the query at first draw, follows its changes and stops listening on unmount', () => {
    const media = stubMediaQuery(true);
    const view = render(<Probe />);
    expect(media.matchMedia).toHaveBeenCalledWith(compactLayoutQuery);
    expect(view.host.textContent).toBe('compact');
    media.change(false);
    expect(view.host.textContent).toBe('wide');
    view.unmount();
    expect(media.listeners.size).toBe(0);
  });
});
