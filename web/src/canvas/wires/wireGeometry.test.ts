import { describe, expect, it } from 'vitest';
import { Position } from '@xyflow/react';
import { laneShift, wireLanes, type WireEndpoints } from './lanes';
import { connectionEnds } from './connectionEnds';
import { wireLabel } from './wireLabel';
import { wireTooltipPlacement } from './tooltipPlacement';
import { taskData } from '../../model/fixtures.testing';

function ends(sourceX: number, sourceY: number, targetX: number, targetY: number): WireEndpoints {
  return { sourceX, sourceY, sourcePosition: Position.Right, targetX, targetY, targetPosition: Position.Left };
}

/** First and last point of a bezier path "M x,y C ... x,y". */
function pathEnds(path: string): number[] {
  const numbers = path.match(/-?\d+(\.\d+)?(e-?\d+)?/g)!.map(Number);
  return [numbers[0], numbers[1], numbers[numbers.length - 2], numbers[numbers.length - 1]];
}

describe('wireLanes', () => {
  it('draws one lane per style with its markers', () => {
    const styles = { none: [[false, false]], forward: [[false, true]], reverse: [[true, false]], both: [[true, true]], parallel: [[false, true], [true, false]] } as const;
    for (const [arrow, expected] of Object.entries(styles)) {
      const lanes = wireLanes(arrow as keyof typeof styles, ends(0, 0, 200, 0));
      expect(lanes.map((lane) => [lane.start, lane.end])).toEqual(expected);
    }
  });

  it('puts the parallel end-marker lane 5.5 px above a left-to-right wire and the start-marker lane below', () => {
    const [endLane, startLane] = wireLanes('parallel', ends(0, 100, 200, 100));
    expect(pathEnds(endLane.path)).toEqual([0, 94.5, 200, 94.5]);
    expect(pathEnds(startLane.path)).toEqual([0, 105.5, 200, 105.5]);
  });

  it('moves only the source end right and only the target end left on a vertical wire', () => {
    const [endLane, startLane] = wireLanes('parallel', ends(50, 0, 50, 100));
    expect(pathEnds(endLane.path)).toEqual([55.5, 0, 50, 100]);
    expect(pathEnds(startLane.path)).toEqual([50, 0, 44.5, 100]);
  });

  it('separates ends that would share an x by one pixel', () => {
    const [lane] = wireLanes('forward', ends(50, 0, 50, 100));
    expect(pathEnds(lane.path)).toEqual([50.5, 0, 49.5, 100]);
  });

  it.each([
    [10, 0, { x: -0, y: 5.5 }],
    [-10, 0, { x: 0, y: 5.5 }],
    [0, 0, { x: 0, y: 5.5 }],
    [3, 4, { x: -4.4, y: 3.3 }],
    [-3, 4, { x: 4.4, y: 3.3 }],
  ])('steps perpendicular and downward for (%d, %d)', (dx, dy, expected) => {
    const shift = laneShift(dx, dy);
    expect(shift.x).toBeCloseTo(expected.x);
    expect(shift.y).toBeCloseTo(expected.y);
  });
});

describe('connectionEnds', () => {
  const base = { fromX: 100, fromY: 10, toX: 300, toY: 40, fromHandleWidth: 10, toHandleWidth: 10 };

  it.each([
    ['from an output to the pointer', { fromIsInput: false, snapped: false }, [105, 10, 300, 40]],
    ['from an output to a snapped input', { fromIsInput: false, snapped: true }, [105, 10, 295, 40]],
    ['from an input, reversed to run output to input', { fromIsInput: true, snapped: false }, [300, 40, 95, 10]],
    ['from an input to a snapped output', { fromIsInput: true, snapped: true }, [305, 40, 95, 10]],
  ])('%s', (_name, flags, [sourceX, sourceY, targetX, targetY]) => {
    expect(connectionEnds({ ...base, ...flags })).toEqual({
      sourceX,
      sourceY,
      sourcePosition: Position.Right,
      targetX,
      targetY,
      targetPosition: Position.Left,
    });
  });
});

describe('wireLabel', () => {
  it('names the ports, falling back to node titles for unnamed ones', () => {
    const source = { data: taskData({ title: 'Reader' }) };
    const target = { data: taskData({ title: 'Writer' }) };
    expect(wireLabel({ source, target, output: { name: 'rows' }, input: { name: '' } }, 'parallel')).toBe('rows ⇌ Writer');
    expect(wireLabel({ source, target, output: { name: '' }, input: { name: 'in' } }, 'none')).toBe('Reader - in');
  });
});

describe('wireTooltipPlacement', () => {
  it.each([
    ['centred on the pointer', 500, 1000, { left: 336, width: 328 }],
    ['kept off the left edge', 20, 1000, { left: 8, width: 328 }],
    ['kept off the right edge', 990, 1000, { left: 664, width: 328 }],
    ['narrowed in a narrow canvas', 100, 200, { left: 8, width: 184 }],
  ])('%s', (_name, x, canvasWidth, expected) => {
    expect(wireTooltipPlacement(x, 70, canvasWidth)).toEqual({ ...expected, top: 70 });
  });
});
