import { describe, expect, it, vi } from 'vitest';
import { dropSettledMeasures, measuresAsHeld, type HeldHandle, type MeasuredNode, type MeasuredStore } from './settledMeasures';

interface Drawn {
  id: string | null;
  type: 'source' | 'target';
  position: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

const SCREEN = { left: 100, top: 50 };
const HANDLES: Drawn[] = [
  { id: 'in-a', type: 'target', position: 'left', x: -5, y: 52, width: 10, height: 10 },
  { id: 'in-b', type: 'target', position: 'left', x: -5, y: 80.5, width: 10, height: 10 },
  { id: 'out', type: 'source', position: 'right', x: 219, y: 52, width: 10, height: 10 },
];

/** A card's element as the browser lays it out at `zoom`: handles where `drawn` puts them, in flow units. */
function element(width: number, height: number, drawn: Drawn[], zoom = 1): HTMLElement {
  const handles = drawn.map((handle) => ({
    className: handle.type,
    offsetWidth: handle.width,
    offsetHeight: handle.height,
    getAttribute: (name: string) => (name === 'data-handleid' ? handle.id : name === 'data-handlepos' ? handle.position : null),
    getBoundingClientRect: () => ({ left: SCREEN.left + handle.x * zoom, top: SCREEN.top + handle.y * zoom }),
  }));
  return {
    offsetWidth: width,
    offsetHeight: height,
    getBoundingClientRect: () => SCREEN,
    querySelectorAll: (selector: string) => handles.filter((handle) => `.${handle.className}` === selector),
  } as unknown as HTMLElement;
}

const held = (drawn: Drawn[], type: Drawn['type']): HeldHandle[] => drawn.filter((handle) => handle.type === type).map(({ id, position, x, y, width, height }) => ({ id, position, x, y, width, height }));

function node(extra: Partial<MeasuredNode> = {}): MeasuredNode {
  return { measured: { width: 224, height: 120 }, internals: { handleBounds: { source: held(HANDLES, 'source'), target: held(HANDLES, 'target') } }, ...extra };
}

const moved = (index: number, change: Partial<Drawn>) => HANDLES.map((handle, at) => (at === index ? { ...handle, ...change } : handle));

describe('measuresAsHeld', () => {
  it.each([
    ['drawn where and as big as held', node(), element(224, 120, HANDLES), 1, true],
    ['drawn so at zoom 2', node(), element(224, 120, HANDLES, 2), 2, true],
    ['a handle off by less than rounding', node(), element(224, 120, moved(1, { y: 80.505 })), 1, true],
    ['wider than held', node(), element(225, 120, HANDLES), 1, false],
    ['taller than held', node(), element(224, 136, HANDLES), 1, false],
    ['not laid out', node({ measured: { width: 0, height: 0 } }), element(0, 0, HANDLES), 1, false],
    ['a handle moved by half a unit', node(), element(224, 120, moved(1, { y: 81 })), 1, false],
    ['a handle grown', node(), element(224, 120, moved(2, { width: 12 })), 1, false],
    ['a handle on another side', node(), element(224, 120, moved(2, { position: 'bottom' })), 1, false],
    ['a handle with another id', node(), element(224, 120, moved(0, { id: 'in-c' })), 1, false],
    ['a handle gone', node(), element(224, 120, HANDLES.slice(1)), 1, false],
    ['a handle more', node(), element(224, 120, [...HANDLES, { ...HANDLES[2], id: 'out-2', y: 80.5 }]), 1, false],
    ['a hidden node', node({ hidden: true }), element(224, 120, HANDLES), 1, false],
    ['a node held inside its parent', node({ extent: 'parent' }), element(224, 120, HANDLES), 1, false],
    ['a node not yet measured', node({ internals: {} }), element(224, 120, HANDLES), 1, false],
  ])('%s', (_name, held, drawn, zoom, same) => {
    expect(measuresAsHeld(held, drawn, zoom)).toBe(same);
  });

  it('takes a node without handles and an element without any as the same', () => {
    expect(measuresAsHeld(node({ internals: { handleBounds: { source: null, target: [] } } }), element(224, 120, []), 1)).toBe(true);
  });
});

describe('dropSettledMeasures', () => {
  function store(fitViewQueued = false) {
    const update = vi.fn();
    const state = {
      nodeLookup: new Map([
        ['same', node()],
        ['grown', node()],
      ]),
      transform: [0, 0, 1] as const,
      fitViewQueued,
      updateNodeInternals: update,
    };
    const api: MeasuredStore<{ id: string; nodeElement: HTMLElement }, { triggerFitView: boolean }> = {
      getState: () => state,
      setState: (partial) => Object.assign(state, partial),
    };
    dropSettledMeasures(api);
    return { update, measure: state.updateNodeInternals };
  }
  const updates = (...entries: [string, HTMLElement][]) => new Map(entries.map(([id, nodeElement]) => [id, { id, nodeElement }]));

  it('passes on only the measures that change something, with their options', () => {
    const { update, measure } = store();
    const params = { triggerFitView: false };
    measure(updates(['same', element(224, 120, HANDLES)], ['grown', element(224, 140, HANDLES)], ['unknown', element(224, 120, HANDLES)]), params);
    expect(update).toHaveBeenCalledTimes(1);
    expect([...update.mock.calls[0][0].keys()]).toEqual(['grown', 'unknown']);
    expect(update.mock.calls[0][1]).toBe(params);
  });

  it('reaches the store not at all when nothing changes', () => {
    const { update, measure } = store();
    measure(updates(['same', element(224, 120, HANDLES)]));
    expect(update).not.toHaveBeenCalled();
  });

  it('passes on every measure while a fit waits for one', () => {
    const { update, measure } = store(true);
    const all = updates(['same', element(224, 120, HANDLES)]);
    measure(all);
    expect(update).toHaveBeenCalledWith(all, undefined);
  });
});
