/**
 * Finds controls that are drawn wrong: cut (content wider than the box, or
 * cut by an ancestor that hides overflow), wrapped onto a second line where
 * they must stay on one, lying outside the window, or overlapping another
 * control of the same layer. Runs inside the page (`page.evaluate`), so it is
 * self-contained.
 */

/**
 * A set of controls found by one selector. `oneLine`: their texts must not
 * wrap; `oneBox`: an inline control must not break across lines (its text may
 * wrap inside it); `hoverOnly`: controls that may cut their text where a fixed
 * width leaves no room, provided their tooltip holds the whole text.
 */
export interface ControlGroup {
  name: string;
  selector: string;
  oneLine?: boolean;
  oneBox?: boolean;
  hoverOnly?: string;
}

/** Controls that lie side by side and may not overlap each other. */
export type ControlLayer = readonly ControlGroup[];

export function layoutFaults(layers: readonly ControlLayer[]): string[] {
  const faults: string[] = [];
  const tolerance = 1;
  const width = window.innerWidth;
  const height = window.innerHeight;

  interface Box {
    left: number;
    top: number;
    right: number;
    bottom: number;
  }
  interface Control {
    element: Element;
    name: string;
    box: Box;
  }

  const describe = (element: Element, group: string): string => {
    const classes = typeof element.className === 'string' && element.className ? `.${element.className.trim().split(/\s+/).join('.')}` : '';
    const text = (element.getAttribute('aria-label') || element.textContent || (element as HTMLInputElement).value || '').trim();
    return `${group}: ${element.tagName.toLowerCase()}${classes} "${text.slice(0, 40)}"`;
  };

  const intersect = (a: Box, b: Box): Box => ({
    left: Math.max(a.left, b.left),
    top: Math.max(a.top, b.top),
    right: Math.min(a.right, b.right),
    bottom: Math.min(a.bottom, b.bottom),
  });
  const empty = (box: Box) => box.right - box.left <= tolerance || box.bottom - box.top <= tolerance;
  const round = (value: number) => Math.round(value * 10) / 10;

  // The part a user can see: scrolled-away parts of a scrolling ancestor do not count.
  // Ancestors that hide overflow without scrolling cut the control: a fault.
  const visibleBox = (element: Element, name: string): Box | undefined => {
    const style = getComputedStyle(element);
    if (style.visibility !== 'visible' || Number(style.opacity) === 0) return undefined;
    const rect = element.getBoundingClientRect();
    if (rect.width === 0 || rect.height === 0) return undefined;
    let box: Box = { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
    for (let parent = element.parentElement; parent && parent !== document.body; parent = parent.parentElement) {
      const parentStyle = getComputedStyle(parent);
      const bounds = parent.getBoundingClientRect();
      for (const axis of ['x', 'y'] as const) {
        const overflow = axis === 'x' ? parentStyle.overflowX : parentStyle.overflowY;
        if (overflow === 'visible') continue;
        const scrolls = overflow === 'auto' || overflow === 'scroll';
        const [start, end, parentStart, parentEnd] =
          axis === 'x' ? (['left', 'right', 'left', 'right'] as const) : (['top', 'bottom', 'top', 'bottom'] as const);
        if (scrolls) {
          box = { ...box, [start]: Math.max(box[start], bounds[parentStart]), [end]: Math.min(box[end], bounds[parentEnd]) };
        } else if (box[start] < bounds[parentStart] - tolerance || box[end] > bounds[parentEnd] + tolerance) {
          const by = Math.max(bounds[parentStart] - box[start], box[end] - bounds[parentEnd]);
          faults.push(`${name} is cut by ${describe(parent, 'its container')} by ${round(by)}px`);
          box = { ...box, [start]: Math.max(box[start], bounds[parentStart]), [end]: Math.min(box[end], bounds[parentEnd]) };
        }
      }
      if (empty(box)) return undefined;
    }
    return box;
  };

  // A select shows its chosen option's text; it must fit between the paddings
  // and, where the platform draws the select, beside the platform's arrow.
  const platformArrow = 20;
  const selectOverflow = (select: HTMLSelectElement): number => {
    const style = getComputedStyle(select);
    const probe = document.createElement('span');
    probe.style.cssText = `position:fixed;visibility:hidden;white-space:pre;font:${style.font};letter-spacing:${style.letterSpacing}`;
    probe.textContent = select.selectedOptions[0]?.textContent ?? '';
    document.body.append(probe);
    const text = probe.getBoundingClientRect().width;
    probe.remove();
    const arrow = style.appearance === 'none' ? 0 : platformArrow;
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - arrow;
    return text - room;
  };

  // A text that breaks onto a second line: its fragments sit on different lines.
  const wraps = (element: Element): boolean => {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent?.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const bottoms = [...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => rect.bottom);
      if (bottoms.length > 1 && Math.max(...bottoms) - Math.min(...bottoms) > 4) return true;
    }
    return false;
  };

  for (const layer of layers) {
    const controls: Control[] = [];
    for (const group of layer) {
      for (const element of document.querySelectorAll(group.selector)) {
        const name = describe(element, group.name);
        const box = visibleBox(element, name);
        if (!box) continue;
        controls.push({ element, name, box });

        const overflow =
          element instanceof HTMLSelectElement ? selectOverflow(element) : element.scrollWidth - element.clientWidth;
        const inline = getComputedStyle(element).display === 'inline';
        const fullText = element instanceof HTMLInputElement ? element.value : (element.textContent ?? '');
        const onHover = group.hoverOnly !== undefined && element.matches(group.hoverOnly) && element.getAttribute('title') === fullText;
        if (!inline && overflow > tolerance && !onHover) faults.push(`${name} is clipped: its content is ${round(overflow)}px wider than its box`);
        if (group.oneLine && wraps(element)) faults.push(`${name} wraps onto a second line`);
        if (group.oneBox && element.getClientRects().length > 1) faults.push(`${name} breaks across lines`);
        if (box.left < -tolerance || box.top < -tolerance || box.right > width + tolerance || box.bottom > height + tolerance) {
          faults.push(`${name} lies outside the ${width}x${height} window`);
        }
      }
    }
    for (let i = 0; i < controls.length; i += 1) {
      for (let j = i + 1; j < controls.length; j += 1) {
        const a = controls[i];
        const b = controls[j];
        if (a.element.contains(b.element) || b.element.contains(a.element)) continue;
        const both = intersect(a.box, b.box);
        if (!empty(both)) {
          faults.push(`${a.name} overlaps ${b.name} (${round(both.right - both.left)}x${round(both.bottom - both.top)}px)`);
        }
      }
    }
  }
  return [...new Set(faults)];
}
