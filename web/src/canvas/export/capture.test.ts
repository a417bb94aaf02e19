// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { captureCanvas, transformScale } from './capture';

// jsdom does no layout: elements carry their screen box as data-box="left top width height".
const realRect = Element.prototype.getBoundingClientRect;
beforeEach(() => {
  Element.prototype.getBoundingClientRect = function rect(this: Element) {
    const [left, top, width, height] = (this.getAttribute('data-box') ?? '0 0 0 0').split(' ').map(Number);
    return { left, top, width, height, x: left, y: top, right: left + width, bottom: top + height, toJSON: () => ({}) } as DOMRect;
  };
  (SVGElement.prototype as unknown as { getBBox(): DOMRect }).getBBox = function bbox(this: SVGElement) {
    const [x, y, width, height] = (this.getAttribute('data-bbox') ?? '0 0 0 0').split(' ').map(Number);
    return { x, y, width, height } as DOMRect;
  };
});
afterEach(() => {
  Element.prototype.getBoundingClientRect = realRect;
  document.body.innerHTML = '';
  document.head.innerHTML = '';
});

// Zoom 2, the viewport's top-left corner at screen (100, 50).
const VIEWPORT = 'class="react-flow__viewport" data-box="100 50 0 0" style="transform: matrix(2, 0, 0, 2, 40, 80)"';

function stage(viewport: string, content: string): HTMLElement {
  document.head.innerHTML = `<style>
    .wire-path { stroke-width: 2.35; opacity: 0.83 }
    .react-flow__edge.selected .wire-path { stroke-width: 3.3; opacity: 1 }
    .react-flow__edge.wire-cut { opacity: 0.5 }
  </style>`;
  document.body.innerHTML = `<section class="stage" style="background-color: rgb(17, 21, 30)">
    <svg class="wire-markers"><defs><marker id="m-int"><path d="M 0 0"></path></marker></defs></svg>
    <div ${viewport}>${content}</div>
  </section>`;
  return document.querySelector('section')!;
}

const NODES = `
  <div class="react-flow__node react-flow__node-task selected dragging" tabindex="0" data-id="task"
       data-box="120 90 448 180" style="z-index: 2; transform: translate(10px, 20px)">
    <div class="table-grid"></div><div class="comment-note"></div><div class="react-flow__resize-control"></div>
  </div>
  <div class="react-flow__node react-flow__node-frame" data-id="frame" data-box="20 -10 600 400" style="z-index: -1">
    <div class="react-flow__resize-control frame-resize-handle"></div>
  </div>
  <div class="react-flow__node" data-id="unmeasured" data-box="0 0 100 100" style="visibility: hidden"></div>
  <div class="react-flow__node" data-id="clear" data-box="0 0 100 100" style="opacity: 0"></div>
  <div class="react-flow__node" data-id="empty" data-box="300 300 0 40"></div>`;

const WIRES = `
  <svg><g class="react-flow__edge selected wire-cut">
    <path id="w1" class="react-flow__edge-path wire-path" d="M 0 0 L 10 10" data-bbox="250 150 100 60"
          style="stroke: rgb(1, 2, 3); --accent: #010203" marker-end="url(#m-int)"></path>
    <path class="react-flow__edge-interaction" d="M 0 0 L 10 10"></path>
  </g></svg>`;

describe('captureCanvas', () => {
  it('copies the visible nodes at their flow positions, cleaned of selection and resize controls', () => {
    const canvas = stage(VIEWPORT, NODES);
    const live = canvas.querySelector<HTMLElement>('[data-id="task"]')!;
    live.querySelector('.table-grid')!.scrollTop = 40;
    live.querySelector('.comment-note')!.scrollLeft = 7;

    const snapshot = captureCanvas(canvas)!;
    expect(snapshot.nodes.map(({ element, x, y, scroll }) => ({ id: element.dataset.id, x, y, scroll }))).toEqual([
      { id: 'task', x: 10, y: 20, scroll: [{ x: 0, y: 40 }, { x: 7, y: 0 }] },
      { id: 'frame', x: -40, y: -30, scroll: [] },
    ]);
    // Frame -40..260 by -30..170, padded by 16.
    expect(snapshot.bounds).toEqual({ x: -56, y: -46, width: 332, height: 232 });
    expect(snapshot.background).toBe('rgb(17, 21, 30)');

    const [task, frame] = snapshot.nodes.map((node) => node.element);
    expect([...task.classList]).toEqual(['react-flow__node', 'react-flow__node-task']);
    expect(task.hasAttribute('tabindex')).toBe(false);
    expect([task.style.transform, task.style.zIndex, frame.style.zIndex]).toEqual(['none', '2', '0']);
    expect(task.querySelector('.react-flow__resize-control')).toBeNull();
    expect(frame.querySelector('.react-flow__resize-control')).toBeNull();
    expect(task.isConnected).toBe(false);
    // The canvas itself is untouched.
    expect(live.classList.contains('selected')).toBe(true);
    expect(canvas.querySelectorAll('.react-flow__resize-control')).toHaveLength(2);
  });

  it('copies every wire path with its unselected look written inline, and the markers', () => {
    const canvas = stage(VIEWPORT, NODES + WIRES);
    const snapshot = captureCanvas(canvas)!;
    const paths = [...snapshot.wires.querySelectorAll('path')].filter((path) => !path.closest('marker'));
    expect(snapshot.wires.querySelector('defs > marker#m-int')).not.toBeNull();
    expect(paths).toHaveLength(1);
    const [copy] = paths;
    expect(copy.hasAttribute('id')).toBe(false);
    expect(copy.getAttribute('fill')).toBe('none');
    expect(copy.getAttribute('marker-end')).toBe('url(#m-int)');
    expect(copy.style.stroke).toBe('rgb(1, 2, 3)');
    expect(copy.style.strokeWidth).toBe('2.35');
    // Its own 0.83 inside a wire group halved by a pending cut.
    expect(Number(copy.style.opacity)).toBeCloseTo(0.415);
    expect(canvas.querySelector('.react-flow__edge')!.classList.contains('selected')).toBe(true);
    // The wire reaches past the nodes: 250..350 by 150..210.
    expect(snapshot.bounds).toEqual({ x: -56, y: -46, width: 422, height: 272 });
  });

  it.each([
    ['without a drawn viewport', '', NODES],
    ['with no visible node', VIEWPORT, '<div class="react-flow__node" data-box="0 0 10 10" style="visibility: hidden"></div>'],
    ['with an unreadable zoom', 'class="react-flow__viewport" style="transform: matrix(0, 0, 0, 0, 0, 0)"', NODES],
  ])('gives nothing %s', (_label, viewport, content) => {
    expect(captureCanvas(stage(viewport, content))).toBeUndefined();
  });
});

describe('transformScale', () => {
  it.each([
    ['none', 1],
    ['matrix(1.5, 0, 0, 1.5, -20, 40)', 1.5],
    ['matrix3d(0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1)', 0.5],
    ['scale(2)', Number.NaN],
    ['matrix(1, 0, 0)', Number.NaN],
  ])('%s -> %d', (transform, scale) => {
    expect(transformScale(transform)).toBe(scale);
  });
});
