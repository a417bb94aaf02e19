// @vitest-environment jsdom
import { act, createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createEmptyProject } from '../../model/factories';
import type { ProjectDocument } from '../../model/records';
import { task, wire } from '../../editing/graphs.testing';
import { cleanup, click, key, query, render } from '../../ui/render.testing';
import { SearchBar, type SearchBarProps } from './SearchBar';

afterEach(cleanup);

function project(titles: string[]): ProjectDocument {
  const nodes = titles.map((title, index) => task(`n${index}`, { x: index * 300, y: 0 }, { title }));
  return { ...createEmptyProject(), nodes, edges: [] };
}

function mount(overrides: Partial<SearchBarProps> = {}) {
  const props: SearchBarProps = {
    project: project(['alpha', 'beta', 'alphabet']),
    inputRef: createRef<HTMLInputElement>(),
    blocked: false,
    onJump: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
  const rendered = render(<SearchBar {...props} />);
  return { ...rendered, props, input: query<HTMLInputElement>('.search-field input') };
}

function type(input: HTMLInputElement, text: string): void {
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const resultTexts = () => [...document.querySelectorAll('.search-result-text')].map((element) => element.textContent);
const jumpedTo = (onJump: SearchBarProps['onJump']) => vi.mocked(onJump).mock.calls.map(([match]) => match.node.id);

describe('SearchBar', () => {
  it('focuses its field and lists the matches of what is typed', () => {
    const { input } = mount();
    expect(document.activeElement).toBe(input);
    expect(document.querySelector('.search-suggestions')).toBeNull();
    type(input, 'ALPHA');
    expect(resultTexts()).toEqual(['alpha', 'alphabet']);
    expect(query('.search-count').textContent).toBe('2 nodes');
    expect(query('.search-position').textContent).toBe('0/2');
    type(input, 'zzz');
    expect(query('.search-suggestions').textContent).toBe('No matches');
  });

  it('shows nine suggestions and a summary beyond ten matches', () => {
    const { input } = mount({ project: project(Array.from({ length: 11 }, (_, index) => `node ${index}`)) });
    type(input, 'node');
    expect(document.querySelectorAll('.search-result')).toHaveLength(9);
    expect(query('.search-summary').textContent).toBe('... 2 more matches');
  });

  it('draws project texts as text', () => {
    const { input } = mount({ project: project(['<img src=x onerror=alert(1)>']) });
    type(input, 'img');
    expect(document.querySelector('.search-suggestions img')).toBeNull();
    expect(query('.search-result-text').textContent).toBe('<img src=x onerror=alert(1)>');
  });

  it('steps with F3 and Shift+F3, wrapping around, and ignores F3 while blocked', () => {
    const { input, props, rerender } = mount();
    type(input, 'alpha');
    key(document.body, 'F3', { shiftKey: true });
    key(document.body, 'F3');
    const pressed = key(document.body, 'F3');
    expect(pressed.defaultPrevented).toBe(true);
    expect(jumpedTo(props.onJump)).toEqual(['n2', 'n0', 'n2']);
    expect(vi.mocked(props.onJump).mock.calls[0][1]).toBe('name');
    expect(query('.search-position').textContent).toBe('2/2');
    expect(query('.search-position').title).toBe('alphabet');

    rerender(<SearchBar {...props} blocked />);
    expect(key(document.body, 'F3').defaultPrevented).toBe(false);
    expect(props.onJump).toHaveBeenCalledTimes(3);
  });

  it('jumps to the first match on Enter and to a chosen suggestion, closing the list', () => {
    const { input, props } = mount();
    type(input, 'alpha');
    act(() => {
      input.form!.requestSubmit();
    });
    expect(jumpedTo(props.onJump)).toEqual(['n0']);
    expect(document.querySelector('.search-suggestions')).toBeNull();
    type(input, 'alphab');
    click(query('.search-result'));
    expect(jumpedTo(props.onJump)).toEqual(['n0', 'n2']);
    expect(document.activeElement).toBe(input);
  });

  it('searches port names in the property scope and counts properties', () => {
    const withPorts = project(['a']);
    withPorts.nodes[0] = task('p', { x: 0, y: 0 }, { title: 'p', inputs: [{ id: 'in', name: 'value', type: 'int' }] });
    const { input } = mount({ project: withPorts });
    type(input, 'VALUE');
    const scope = query<HTMLSelectElement>('.search-scope');
    act(() => {
      scope.value = 'attribute';
      scope.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(query('.search-count').textContent).toBe('1 properties');
    expect(query('.search-result-text mark').textContent).toBe('value');
  });

  it('shows the neighbours of a match and marks a missing one', () => {
    const linked = project(['source', 'middle', 'sink']);
    linked.edges = [wire('w1', 'n0', 'out', 'n1', 'in'), wire('w2', 'n1', 'out', 'n2', 'in')];
    const { input } = mount({ project: linked });
    type(input, 'middle');
    const chips = [...document.querySelectorAll('.search-result-path .search-node')].map((chip) => chip.textContent);
    expect(chips).toEqual(['source', 'middle', 'sink']);
    type(input, 'source');
    expect(query('.search-node-empty').getAttribute('aria-label')).toBe('No adjacent node');
  });

  it('closes its suggestions when the focus leaves the form, and closes on the close button', () => {
    const { input, props } = mount();
    const outside = document.createElement('button');
    document.body.append(outside);
    type(input, 'alpha');
    act(() => outside.focus());
    expect(document.querySelector('.search-suggestions')).toBeNull();
    click(query('button[aria-label="Close search"]'));
    expect(props.onClose).toHaveBeenCalledTimes(1);
    outside.remove();
  });
});
