// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Position } from '@xyflow/react';
import { setLanguage } from '../../i18n';
import { cleanup, click, key, query, render } from '../../ui/render.testing';
import { ArrowStylePicker } from './ArrowStylePicker';
import { WireArrowMenu } from './WireArrowMenu';
import { WireEdge } from './WireEdge';
import { WireMarkers } from './markers';
import type { WireEdgeData } from './projection';

beforeEach(() => setLanguage('en'));
afterEach(cleanup);

describe('WireMarkers', () => {
  it('defines a full and a shortened marker per port type under the prefix', () => {
    render(<WireMarkers prefix="c1" />);
    const markers = [...document.querySelectorAll('marker')];
    expect(markers).toHaveLength(12);
    expect(markers.slice(0, 2).map((marker) => [marker.id, marker.getAttribute('refX')])).toEqual([
      ['c1-int', '0'],
      ['c1-int-dot', '5'],
    ]);
    expect(query('#c1-bytes path').getAttribute('stroke')).toBe('#6fd5ef');
    expect(query('#c1-list').getAttribute('orient')).toBe('auto-start-reverse');
  });
});

describe('WireEdge', () => {
  function draw(data: WireEdgeData | undefined) {
    return render(
      <svg>
        <WireEdge
          id="w1"
          source="a"
          target="b"
          data={data}
          style={{ '--accent': '#eeb76b' } as React.CSSProperties}
          interactionWidth={23}
          sourceX={0}
          sourceY={0}
          sourcePosition={Position.Right}
          targetX={200}
          targetY={40}
          targetPosition={Position.Left}
        />
      </svg>,
    );
  }

  it('draws both parallel lanes with their bands, the id on the first lane only', () => {
    draw({ arrow: 'parallel', marker: 'c1-int', dotSource: true, dotTarget: false });
    const visible = [...document.querySelectorAll('path.react-flow__edge-path')];
    expect(visible).toHaveLength(2);
    expect(document.querySelectorAll('path.react-flow__edge-interaction')).toHaveLength(2);
    expect(visible.map((path) => path.id)).toEqual(['w1', '']);
    expect(visible[0].getAttribute('marker-end')).toBe('url(#c1-int)');
    expect(visible[0].getAttribute('marker-start')).toBeNull();
    expect(visible[1].getAttribute('marker-start')).toBe('url(#c1-int-dot)');
    expect((visible[0] as SVGPathElement).style.stroke).toBe('var(--accent)');
  });

  it('draws nothing without data', () => {
    draw(undefined);
    expect(document.querySelector('path')).toBeNull();
  });
});

describe('WireArrowMenu', () => {
  it('opens focused on the current style and reports a choice', () => {
    const onChange = vi.fn();
    render(<WireArrowMenu value="both" onChange={onChange} />);
    const trigger = query<HTMLButtonElement>('.wire-arrow-menu > button');
    expect(trigger.getAttribute('aria-label')).toBe('New connection arrow style');
    expect(trigger.title).toBe('New connection arrow style · Double-headed');
    click(trigger);
    const items = [...document.querySelectorAll<HTMLButtonElement>('[role="menuitemradio"]')];
    expect(items.map((item) => item.textContent)).toEqual(['No arrow', 'Reverse arrow', 'Forward arrow', 'Double-headed', 'Parallel two-way']);
    expect(document.activeElement).toBe(items[3]);
    expect(items[3].getAttribute('aria-checked')).toBe('true');
    key(items[3], 'ArrowDown');
    click(document.activeElement!);
    expect(onChange).toHaveBeenCalledWith('parallel');
    expect(document.querySelector('[role="menu"]')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });
});

describe('ArrowStylePicker', () => {
  it('presses the current style and reports clicks', () => {
    const onChange = vi.fn();
    render(<ArrowStylePicker value="reverse" onChange={onChange} />);
    expect(query('legend').textContent).toBe('Arrow style');
    const pressed = query<HTMLButtonElement>('[aria-pressed="true"]');
    expect(pressed.getAttribute('aria-label')).toBe('Reverse arrow');
    expect(pressed.querySelectorAll('path')).toHaveLength(2); // the marker's chevron and the lane
    click(query('[aria-label="Parallel two-way"]'));
    expect(onChange).toHaveBeenCalledWith('parallel');
  });
});
