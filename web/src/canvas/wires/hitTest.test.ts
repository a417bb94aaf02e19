// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { wireOutputOnLeft, wiresInBox, wireUnderDot } from './hitTest';

// jsdom has no layout or SVG geometry: each element gets a box, each path a
// straight line from (x1, y1) to (x2, y2) in screen pixels.
type Line = [number, number, number, number];

function box(element: Element, left: number, top: number, right: number, bottom: number) {
  element.getBoundingClientRect = () => ({ left, top, right, bottom, x: left, y: top, width: right - left, height: bottom - top, toJSON() {} }) as DOMRect;
  element.getClientRects = () => [element.getBoundingClientRect()] as unknown as DOMRectList;
}

function straightPath([x1, y1, x2, y2]: Line): SVGPathElement {
  const path = document.createElementNS('http://www.w3.org/2000/svg', 'path') as SVGPathElement;
  path.setAttribute('class', 'react-flow__edge-path');
  const length = Math.hypot(x2 - x1, y2 - y1);
  path.getTotalLength = () => length;
  path.getPointAtLength = (at: number) => {
    const t = length === 0 ? 0 : at / length;
    return { x: x1 + (x2 - x1) * t, y: y1 + (y2 - y1) * t } as DOMPoint;
  };
  path.getScreenCTM = () => ({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 }) as DOMMatrix;
  box(path, Math.min(x1, x2), Math.min(y1, y2), Math.max(x1, x2), Math.max(y1, y2));
  return path;
}

let canvas: HTMLDivElement;

function addWire(id: string, ...lanes: Line[]) {
  const group = document.createElementNS('http://www.w3.org/2000/svg', 'g');
  group.setAttribute('class', 'react-flow__edge');
  group.setAttribute('data-id', id);
  for (const lane of lanes) group.append(straightPath(lane));
  canvas.append(group);
  return group;
}

function addNode(id: string, left: number, top: number, right: number, bottom: number) {
  const node = document.createElement('div');
  node.className = 'react-flow__node react-flow__node-task';
  node.setAttribute('data-id', id);
  box(node, left, top, right, bottom);
  canvas.append(node);
  return node;
}

beforeEach(() => {
  canvas = document.createElement('div');
  document.body.append(canvas);
  document.elementsFromPoint = vi.fn(() => []);
});

afterEach(() => canvas.remove());

describe('wireUnderDot', () => {
  beforeEach(() => {
    addWire('near', [0, 100, 400, 100]);
    addWire('pair', [0, 110, 400, 110], [0, 121, 400, 121]);
  });

  it('picks the nearest wire within the radius, a parallel lane counting for its wire', () => {
    expect(wireUnderDot(canvas, { x: 200, y: 103 }, 1)).toBe('near');
    expect(wireUnderDot(canvas, { x: 200, y: 124 }, 1)).toBe('pair');
    expect(wireUnderDot(canvas, { x: 200, y: 140 }, 1)).toBeUndefined();
    expect(wireUnderDot(canvas, { x: 200, y: 140 }, 3)).toBe('pair');
  });

  it('finds nothing over a task node other than the dragged dot, or over a canvas panel', () => {
    const dot = addNode('dot', 190, 95, 214, 119);
    const other = addNode('other', 0, 0, 10, 10);
    const panel = document.createElement('div');
    panel.className = 'react-flow__panel';
    const elements = vi.mocked(document.elementsFromPoint);

    elements.mockReturnValue([dot]);
    expect(wireUnderDot(canvas, { x: 200, y: 103 }, 1, 'dot')).toBe('near');
    expect(wireUnderDot(canvas, { x: 200, y: 103 }, 1)).toBeUndefined();
    elements.mockReturnValue([dot, other]);
    expect(wireUnderDot(canvas, { x: 200, y: 103 }, 1, 'dot')).toBeUndefined();
    elements.mockReturnValue([panel]);
    expect(wireUnderDot(canvas, { x: 200, y: 103 }, 1, 'dot')).toBeUndefined();
  });
});

describe('wiresInBox', () => {
  beforeEach(() => {
    addWire('a', [0, 0, 300, 300]);
    addWire('b', [0, 300, 300, 0]);
    addWire('c', [500, 0, 500, 300]);
  });

  it('takes the wires the rectangle crosses, whichever way it was drawn', () => {
    expect([...wiresInBox(canvas, { x: 160, y: 160 }, { x: 140, y: 140 }, 1)].sort()).toEqual(['a', 'b']);
    expect([...wiresInBox(canvas, { x: 10, y: 100 }, { x: 40, y: 120 }, 1)]).toEqual([]);
    expect([...wiresInBox(canvas, { x: 480, y: 10 }, { x: 499, y: 20 }, 1)]).toEqual(['c']);
  });

  it('takes no wires when the rectangle touches a shown task node', () => {
    addNode('n', 160, 160, 200, 200);
    expect(wiresInBox(canvas, { x: 140, y: 140 }, { x: 160, y: 160 }, 1).size).toBe(0);
  });
});

describe('wireOutputOnLeft', () => {
  it.each<[Line, boolean]>([
    [[0, 0, 100, 50], true],
    [[100, 0, 0, 50], false],
  ])('reads the direction of the first drawn path %j', (line, expected) => {
    expect(wireOutputOnLeft(addWire('w', line))).toBe(expected);
  });
});
