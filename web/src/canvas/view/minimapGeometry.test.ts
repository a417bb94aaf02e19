import { describe, expect, it } from 'vitest';
import { boundsOfBoxes } from '../../editing/view';
import { maskPath, minimapColors, minimapView, mixColor } from './minimapGeometry';

describe('minimapView', () => {
  const size = { width: 166, height: 106 };

  it('shows the nodes and the view at the minimap aspect ratio with a five-pixel margin', () => {
    const nodes = { x: 0, y: 0, width: 1660, height: 500 };
    const view = { x: 100, y: 100, width: 400, height: 300 };
    const shown = minimapView(nodes, view, size);
    expect(shown.scale).toBe(10);
    expect(shown).toMatchObject({ x: -50, width: 1760 });
    expect(shown.height).toBeCloseTo(1160);
    expect(shown.y).toBeCloseTo(-(1060 - 500) / 2 - 50);
  });

  it('takes in a view that reaches beyond the nodes, and shows the view alone without nodes', () => {
    const view = { x: -1000, y: 0, width: 1660, height: 100 };
    expect(minimapView({ x: 0, y: 0, width: 166, height: 106 }, view, size).x).toBe(-1000 - 50);
    expect(minimapView(undefined, view, size).scale).toBe(10);
  });
});

describe('minimap pieces', () => {
  it('bounds boxes, or nothing', () => {
    expect(boundsOfBoxes([{ x: 10, y: 0, width: 5, height: 5 }, { x: -5, y: 20, width: 5, height: 5 }])).toEqual({ x: -5, y: 0, width: 20, height: 25 });
    expect(boundsOfBoxes([])).toBeUndefined();
  });

  it('cuts the view out of the shade', () => {
    const path = maskPath({ x: 0, y: 0, width: 100, height: 50, scale: 1 }, { x: 10, y: 10, width: 20, height: 10 });
    expect(path).toBe('M-5,-5h110v60h-110z M10,10h20v10h-20z');
  });

  it.each([
    ['#7faaf5', 22, '#17232b', '#2e4157'],
    ['#7faaf5', 100, '#17232b', '#7faaf5'],
    ['#FFFFFF', 50, '#000000', '#808080'],
    ['red', 50, '#000000', 'red'],
  ])('mixes %s at %i percent over %s', (color, share, base, expected) => {
    expect(mixColor(color, share, base)).toBe(expected);
  });
});

describe('minimapColors', () => {
  it('mixes frame colours and keeps task colours', () => {
    expect(minimapColors('frame', '#7faaf5')).toEqual({ fill: '#2e4157', stroke: mixColor('#7faaf5', 55, '#17232b') });
    expect(minimapColors('task', '#eeb76b')).toEqual({ fill: '#eeb76b', stroke: '#eeb76b' });
  });
});
