// @vitest-environment jsdom
import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { InlineEditor } from './InlineEditor';
import { commitPendingEdits, hasUncommittedText, subscribePendingEdits } from './pendingEdits';
import { blur, cleanup, click, key, query, render } from './render.testing';

afterEach(cleanup);

// Mounts the editor the way a card does: it disappears on close.
function Host(props: { value: string; multiline?: boolean; onCommit: (text: string) => void; onClose?: () => void }) {
  const [editing, setEditing] = useState(true);
  return editing ? (
    <InlineEditor
      value={props.value}
      label="Edit"
      className="inline-title"
      multiline={props.multiline}
      onCommit={props.onCommit}
      onClose={() => {
        props.onClose?.();
        setEditing(false);
      }}
    />
  ) : null;
}

function type(element: HTMLInputElement | HTMLTextAreaElement, text: string) {
  element.value = text;
}

describe('InlineEditor', () => {
  it('takes focus with its text selected and carries the canvas markers', () => {
    render(<Host value="Node" onCommit={vi.fn()} />);
    const input = query<HTMLInputElement>('input');
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 4]);
    expect(input.className).toBe('inline-edit nodrag nopan nowheel inline-title');
    expect(input.getAttribute('aria-label')).toBe('Edit');
  });

  it('commits once when Enter is followed by the blur of the closing editor', () => {
    const onCommit = vi.fn();
    const onClose = vi.fn();
    render(<Host value="Node" onCommit={onCommit} onClose={onClose} />);
    const input = query<HTMLInputElement>('input');
    type(input, 'Renamed');
    const event = key(input, 'Enter');
    blur(input);
    expect(event.defaultPrevented).toBe(true);
    expect(onCommit).toHaveBeenCalledTimes(1);
    expect(onCommit).toHaveBeenCalledWith('Renamed');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['an unchanged text', (input: HTMLInputElement) => key(input, 'Enter')],
    ['Escape', (input: HTMLInputElement) => (type(input, 'Other'), key(input, 'Escape'))],
  ])('closes without committing on %s', (_name, act) => {
    const onCommit = vi.fn();
    const onClose = vi.fn();
    render(<Host value="Node" onCommit={onCommit} onClose={onClose} />);
    act(query<HTMLInputElement>('input'));
    expect(onCommit).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('commits untrimmed text on blur', () => {
    const onCommit = vi.fn();
    render(<Host value="Node" onCommit={onCommit} />);
    const input = query<HTMLInputElement>('input');
    type(input, ' Node ');
    blur(input);
    expect(onCommit).toHaveBeenCalledWith(' Node ');
  });

  it('keeps plain Enter for line breaks in a multi-line editor and commits on Ctrl+Enter', () => {
    const onCommit = vi.fn();
    render(<Host value="a" multiline onCommit={onCommit} />);
    const area = query<HTMLTextAreaElement>('textarea');
    expect(area.selectionStart).toBe(1);
    type(area, 'a\nb');
    expect(key(area, 'Enter').defaultPrevented).toBe(false);
    expect(onCommit).not.toHaveBeenCalled();
    key(area, 'Enter', { ctrlKey: true });
    expect(onCommit).toHaveBeenCalledWith('a\nb');
  });

  describe('when pending edits are committed (a save)', () => {
    it.each([
      ['commits the typed text once, the blur that follows adding nothing', 'Renamed', ['Renamed']],
      ['closes without committing an unchanged text', 'Node', []],
    ])('%s', (_name, typed, commits) => {
      const onCommit = vi.fn();
      const onClose = vi.fn();
      render(<Host value="Node" onCommit={onCommit} onClose={onClose} />);
      const input = query<HTMLInputElement>('input');
      type(input, typed);
      const expected = commits.map((text) => [text]);
      // The editor loses the focus before it is gone.
      act(() => {
        commitPendingEdits();
        expect(onCommit.mock.calls).toEqual(expected);
        expect(onClose).toHaveBeenCalledTimes(1);
        input.blur();
      });
      expect(onCommit.mock.calls).toEqual(expected);
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(document.querySelector('input')).toBeNull();
    });

    it('commits with the handlers of the latest drawing', () => {
      const first = vi.fn();
      const latest = vi.fn();
      const { rerender } = render(<InlineEditor value="Node" label="Edit" onCommit={first} onClose={vi.fn()} />);
      rerender(<InlineEditor value="Node" label="Edit" onCommit={latest} onClose={vi.fn()} />);
      type(query<HTMLInputElement>('input'), 'Renamed');
      act(commitPendingEdits);
      expect(first).not.toHaveBeenCalled();
      expect(latest).toHaveBeenCalledWith('Renamed');
    });
  });

  describe('as unsaved work', () => {
    const typeAndTell = (element: HTMLInputElement | HTMLTextAreaElement, text: string) =>
      act(() => {
        type(element, text);
        element.dispatchEvent(new Event('input', { bubbles: true }));
      });

    it.each([
      ['Enter', (input: HTMLInputElement) => key(input, 'Enter')],
      ['Escape', (input: HTMLInputElement) => key(input, 'Escape')],
      ['a blur', (input: HTMLInputElement) => blur(input)],
      ['a save', () => commitPendingEdits()],
    ])('counts typed text that differs from the value, telling listeners as it is typed, until %s ends the edit', (_name, end) => {
      const told = vi.fn();
      const stop = subscribePendingEdits(told);
      try {
        render(<Host value="Node" onCommit={vi.fn()} />);
        const input = query<HTMLInputElement>('input');
        expect(hasUncommittedText()).toBe(false);
        told.mockClear();
        typeAndTell(input, 'Node, typed');
        expect(told).toHaveBeenCalled();
        expect(hasUncommittedText()).toBe(true);
        // Typed back to the value, nothing would be lost.
        typeAndTell(input, 'Node');
        expect(hasUncommittedText()).toBe(false);
        typeAndTell(input, 'Node, typed');
        told.mockClear();
        act(() => end(input));
        expect(told).toHaveBeenCalled();
        expect(hasUncommittedText()).toBe(false);
      } finally {
        stop();
      }
    });

    it('compares with the value of the latest drawing, in a multi-line editor too', () => {
      const { rerender } = render(<InlineEditor value="a" label="Edit" multiline onCommit={vi.fn()} onClose={vi.fn()} />);
      const area = query<HTMLTextAreaElement>('textarea');
      typeAndTell(area, 'a\nb');
      expect(hasUncommittedText()).toBe(true);
      rerender(<InlineEditor value={'a\nb'} label="Edit" multiline onCommit={vi.fn()} onClose={vi.fn()} />);
      expect(hasUncommittedText()).toBe(false);
    });
  });

  it('keeps clicks to itself', () => {
    const outer = vi.fn();
    render(
      <div onClick={outer} onDoubleClick={outer}>
        <InlineEditor value="x" label="Edit" onCommit={vi.fn()} onClose={vi.fn()} />
      </div>,
    );
    click(query('input'));
    expect(outer).not.toHaveBeenCalled();
  });
});
