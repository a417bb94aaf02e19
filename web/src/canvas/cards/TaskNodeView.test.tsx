// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../i18n';
import { port } from '../../model/fixtures.testing';
import { createTable } from '../../model/table';
import { cleanup, click, doubleClick, key, query, render } from '../../ui/render.testing';
import { TaskNodeView } from './TaskNodeView';
import { FrameNodeView } from './FrameNodeView';
import { frameProps, frameView, InFlow, taskProps, taskView } from './cards.testing';
import { createCardFill } from './cardFill';
import { DEFAULT_TITLE_FONT, LightCardsContext } from './lightCards';
import type { TaskViewData } from './viewData';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

function drawTask(data: TaskViewData, selected = false) {
  return render(
    <InFlow>
      <TaskNodeView {...taskProps(data, selected)} />
    </InFlow>,
  );
}

const headingButton = () => query<HTMLButtonElement>('.task-heading .collapse-node');

describe('TaskNodeView', () => {
  it('draws heading, ports and sockets of an ordinary node', () => {
    drawTask(taskView({ title: 'Load', inputs: [port('i1', 'path', 'string')], outputs: [port('o1', '', 'list')] }));
    expect(query('article').className).toBe('task-card');
    expect(query('.task-title').textContent).toBe('Load');
    expect([...document.querySelectorAll('.node-socket')].map((socket) => socket.getAttribute('aria-label'))).toEqual([
      'Input: path (string)',
      'Output: Unnamed port (list)',
    ]);
    expect(query('.port-column.inputs .port-label').title).toBe('path · string · Double-click to rename');
    expect(headingButton().getAttribute('aria-label')).toBe('Collapse node');
    expect(headingButton().getAttribute('aria-expanded')).toBe('true');
  });

  it('says so when a node has no ports', () => {
    drawTask(taskView());
    expect(query('.task-ports').textContent).toBe('No ports');
    expect(document.querySelector('.node-socket')).toBeNull();
  });

  it('collapses without the click reaching the node', () => {
    const outer = vi.fn();
    const data = taskView();
    render(
      <div onClick={outer}>
        <InFlow>
          <TaskNodeView {...taskProps(data)} />
        </InFlow>
      </div>,
    );
    click(headingButton());
    expect(data.toggleCollapsed).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
  });

  it('renames from the title editor', () => {
    const data = taskView({ title: 'Old' });
    drawTask(data);
    doubleClick(query('.task-title'));
    const editor = query<HTMLInputElement>('input.inline-title');
    expect(editor.getAttribute('aria-label')).toBe('Edit node name');
    editor.value = 'New';
    key(editor, 'Enter');
    expect(data.rename).toHaveBeenCalledWith('New');
    expect(document.querySelector('input.inline-title')).toBeNull();
  });

  it('hides every socket of a collapsed node from the pointer and the keyboard', () => {
    drawTask(taskView({ collapsed: true, inputs: [port('i1')], outputs: [port('o1')] }));
    const sockets = [...document.querySelectorAll('.collapsed-sockets .node-socket')];
    expect(sockets).toHaveLength(2);
    for (const socket of sockets) {
      expect(socket.getAttribute('aria-hidden')).toBe('true');
      expect(socket.getAttribute('tabindex')).toBe('-1');
    }
    expect(document.querySelector('.task-ports')).toBeNull();
    expect(headingButton().getAttribute('aria-label')).toBe('Expand node');
  });

  describe('table without title', () => {
    const table = createTable({ showTitle: false });

    it('shows no heading, and the fold bar with the collapse button once selected', () => {
      const view = drawTask(taskView({ kind: 'table', table }));
      expect(document.querySelector('.task-heading')).toBeNull();
      expect(document.querySelector('.table-fold')).toBeNull();
      view.rerender(
        <InFlow>
          <TaskNodeView {...taskProps(taskView({ kind: 'table', table }), true)} />
        </InFlow>,
      );
      expect(query('.table-fold .collapse-node')).toBeTruthy();
      expect(query('.frame-resize-handle [role="img"]').getAttribute('aria-label')).toBe('Drag to resize the entire table');
    });

    it('shows the heading again when collapsed, with an empty title slot', () => {
      drawTask(taskView({ kind: 'table', table, collapsed: true, unsavedTemplate: true }));
      expect(query('.task-heading .task-title-slot').textContent).toBe('');
      expect(query('.task-title-slot .library-unsaved-mark')).toBeTruthy();
    });
  });

  describe('comment', () => {
    it('asks for text when the note is blank and edits it as several lines', () => {
      const data = taskView({ kind: 'comment', note: '  ', inputs: [port('comment-in', '', 'string')] });
      drawTask(data);
      expect(query('.comment-note').textContent).toBe('Double-click to add a comment');
      expect(query('.node-socket').getAttribute('aria-label')).toBe('Comment input (string)');
      doubleClick(query('.comment-note'));
      const editor = query<HTMLTextAreaElement>('textarea.inline-note');
      editor.value = 'line 1\nline 2';
      key(editor, 'Enter', { ctrlKey: true });
      expect(data.updateNote).toHaveBeenCalledWith('line 1\nline 2');
    });

    it('draws links as text-only anchors and keeps a double-click on them from opening the editor', () => {
      drawTask(taskView({ kind: 'comment', note: 'see <b>https://example.com/x</b>' }));
      const link = query<HTMLAnchorElement>('.comment-note a');
      expect(link.getAttribute('href')).toBe('https://example.com/x');
      expect(query('.comment-note').textContent).toBe('see <b>https://example.com/x</b>');
      expect(document.querySelector('.comment-note b')).toBeNull();
      doubleClick(link);
      expect(document.querySelector('textarea')).toBeNull();
    });
  });

  it('draws a dot as its core and two fixed sockets', () => {
    drawTask(taskView({ kind: 'dot', title: 'Route', inputs: [port('dot-in', '', 'list')], outputs: [port('dot-out', '', 'list')] }));
    expect(query('.dot-card').title).toBe('Route');
    expect(query('.dot-core').getAttribute('aria-label')).toBe('Route');
    expect([...document.querySelectorAll('.node-socket')].map((socket) => socket.getAttribute('aria-label'))).toEqual([
      'Dot input (list)',
      'Dot output (list)',
    ]);
  });

  describe('mounting while the view moves', () => {
    let frame: (() => void) | undefined;
    const runFrame = () =>
      act(() => {
        const run = frame!;
        frame = undefined;
        run();
      });
    const fill = createCardFill({ request: (run) => ((frame = run), 1), cancel: () => (frame = undefined) });
    const card = (turns: typeof fill | undefined) => (
      <LightCardsContext.Provider value={{ light: false, font: DEFAULT_TITLE_FONT, setWhole: () => undefined, fill: turns }}>
        <InFlow>
          <TaskNodeView {...taskProps(taskView({ title: 'Load', inputs: [port('i1', 'path', 'string')], outputs: [port('o1', 'rows', 'list')] }))} />
        </InFlow>
      </LightCardsContext.Provider>
    );
    const drawn = (moving: boolean) => {
      frame = undefined;
      fill.setMoving(moving);
      return render(card(fill));
    };
    const handleIds = (selector: string) =>
      [...document.querySelectorAll(selector)].map((mark) => `${mark.classList.contains('source') ? 'source' : 'target'}:${mark.getAttribute('data-handleid')}`);

    it('a card shows its empty body with the marks of its sockets until its turn, then its content', () => {
      drawn(true);
      expect(query('article').className).toBe('task-card filling-card');
      expect(document.querySelector('.task-title')).toBeNull();
      const marks = handleIds('.light-socket');
      expect(marks).toEqual(['target:i1', 'source:o1']);
      runFrame();
      expect(query('article').className).toBe('task-card');
      expect(query('.task-title').textContent).toBe('Load');
      expect(handleIds('.react-flow__handle')).toEqual(marks);
      cleanup();

      // At rest a card draws its content at once.
      drawn(false);
      expect(query('.task-title').textContent).toBe('Load');
      expect(frame).toBeUndefined();
    });

    it('a waiting card draws its content at once when the canvas draws every card, and keeps it after', () => {
      const { rerender } = drawn(true);
      expect(query('article').className).toBe('task-card filling-card');
      rerender(card(undefined));
      expect(query('.task-title').textContent).toBe('Load');
      rerender(card(fill));
      expect(query('.task-title').textContent).toBe('Load');
    });
  });

  it('offers a resize handle only to selected, expanded sized cards', () => {
    drawTask(taskView({ kind: 'image' }), true);
    expect(query('.frame-resize-handle [role="img"]').title).toBe('Drag to resize image');
    cleanup();
    drawTask(taskView({ kind: 'image', collapsed: true }), true);
    expect(document.querySelector('.frame-resize-handle')).toBeNull();
    cleanup();
    drawTask(taskView(), true);
    expect(document.querySelector('.frame-resize-handle')).toBeNull();
  });
});

describe('FrameNodeView', () => {
  function drawFrame(data = frameView(), selected = false) {
    return render(
      <InFlow>
        <FrameNodeView {...frameProps(data, selected)} />
      </InFlow>,
    );
  }

  it('counts members and hints at Alt-drag when empty', () => {
    drawFrame();
    expect(query('.frame-count').textContent).toBe('0 Nodes');
    expect(query('.frame-hint').textContent).toBe('Hold Alt and drag nodes or groups here');
    cleanup();
    drawFrame(frameView({ memberCount: 3, hasGroups: true }));
    expect(query('.frame-count').textContent).toBe('3 members');
    expect(document.querySelector('.frame-hint')).toBeNull();
  });

  it('draws the preview box instead of the stored size and offers no resize while previewing', () => {
    drawFrame(frameView({ preview: { x: -10, y: 0, width: 300, height: 200 } }), true);
    const card = query('.frame-card');
    expect([card.style.left, card.style.top, card.style.width, card.style.height]).toEqual(['-10px', '0px', '300px', '200px']);
    expect(document.querySelector('.frame-resize-handle')).toBeNull();
  });

  it('carries one hidden socket per proxy when collapsed', () => {
    drawFrame(frameView({ collapsed: true, proxyInputs: [port('inputs-w1', 'a')], proxyOutputs: [port('outputs-w2', 'b'), port('outputs-w3', 'b')] }));
    expect(query('.frame-card').className).toBe('frame-card frame-collapsed');
    expect([...document.querySelectorAll('.collapsed-sockets .node-socket')].map((socket) => socket.getAttribute('data-handleid'))).toEqual([
      'inputs-w1',
      'outputs-w2',
      'outputs-w3',
    ]);
    expect(query('.collapse-node').getAttribute('aria-label')).toBe('Expand group');
  });
});
