// What the rasteriser is given. It reads every style of every element it
// draws and copies the page it works on; these steps hand it the same drawing
// in a form that costs it less, and keep the rest of the page out of its copy.

/**
 * The rasteriser copies the whole document and waits for its images; only the
 * stylesheets and the off-screen page are of use, so everything else (the
 * editor itself, with every image it shows) is left out of the copy.
 */
export function outsideExport(container: HTMLElement): (element: Element) => boolean {
  const head = container.ownerDocument.head;
  return (element) => !(element.contains(container) || container.contains(element) || head.contains(element));
}

/**
 * The copies' inline SVG icons as images of the same drawing. The rasteriser
 * reads every style of every SVG element it meets, a large share of a big
 * export; an image is one element, and identical icons load once.
 */
export function iconsAsImages(container: HTMLElement): void {
  const view = container.ownerDocument.defaultView!;
  const serializer = new XMLSerializer();
  // Everything is read before anything changes, so the page is laid out once.
  const icons = [...container.querySelectorAll<SVGSVGElement>(':scope > .react-flow__node svg')].map((svg) => ({
    svg,
    box: svg.getBoundingClientRect(),
    style: view.getComputedStyle(svg),
  }));
  for (const { svg, box, style } of icons) {
    const copy = svg.cloneNode(true) as SVGSVGElement;
    // The icon's current colour, which an image cannot inherit.
    copy.style.color = style.color;
    copy.setAttribute('width', String(box.width));
    copy.setAttribute('height', String(box.height));
    const image = container.ownerDocument.createElement('img');
    image.alt = '';
    image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(serializer.serializeToString(copy))}`;
    Object.assign(image.style, { display: 'block', flex: 'none', width: `${box.width}px`, height: `${box.height}px`, margin: style.margin });
    svg.replaceWith(image);
  }
}

export const COPIED_OUTLINE = 'export-outline-copied';

/**
 * The cards' outlines, drawn by a pseudo-element, as elements of their own:
 * the rasteriser copies every style of a pseudo-element, and an element with
 * the outline's few styles is much cheaper.
 */
export function outlinesAsElements(container: HTMLElement): void {
  const view = container.ownerDocument.defaultView!;
  const outlines: { card: HTMLElement; style: Partial<CSSStyleDeclaration> }[] = [];
  for (const card of container.querySelectorAll<HTMLElement>(':scope > .react-flow__node :is(.task-card, .frame-card)')) {
    const after = view.getComputedStyle(card, '::after');
    if (after.content === 'none' || after.content === 'normal' || after.position !== 'absolute') continue;
    outlines.push({
      card,
      style: {
        position: 'absolute',
        inset: `${after.top} ${after.right} ${after.bottom} ${after.left}`,
        boxSizing: after.boxSizing,
        border: `${after.borderTopWidth} ${after.borderTopStyle} ${after.borderTopColor}`,
        borderRadius: after.borderRadius,
        pointerEvents: 'none',
      },
    });
  }
  for (const { card, style } of outlines) {
    const outline = container.ownerDocument.createElement('span');
    Object.assign(outline.style, style);
    card.classList.add(COPIED_OUTLINE);
    // First among the card's placed elements, so its handles are drawn over it as on the canvas.
    card.prepend(outline);
  }
}

const TRANSLATION = /^matrix\(1, 0, 0, 1, (-?[\d.e-]+), (-?[\d.e-]+)\)$/;

/**
 * Absolutely placed elements that are only moved by a translation (port
 * handles, centred on their row that way) placed where they are drawn, without
 * the transform. The rasteriser takes every element's transform off to
 * measure it, which makes the page be laid out again for each of them.
 */
export function translationsAsPlaces(container: HTMLElement): void {
  const view = container.ownerDocument.defaultView!;
  const moves: { element: HTMLElement; left: number; top: number }[] = [];
  for (const element of container.querySelectorAll<HTMLElement>(':scope > .react-flow__node *')) {
    const style = view.getComputedStyle(element);
    const parent = element.offsetParent;
    if (style.position !== 'absolute' || !TRANSLATION.test(style.transform) || !parent) continue;
    // The box as drawn, translation included, from the padding edge of the box it is placed in.
    const box = element.getBoundingClientRect();
    const origin = parent.getBoundingClientRect();
    moves.push({ element, left: box.left - origin.left - parent.clientLeft, top: box.top - origin.top - parent.clientTop });
  }
  for (const { element, left, top } of moves) {
    Object.assign(element.style, { transform: 'none', margin: '0', left: `${left}px`, top: `${top}px`, right: 'auto', bottom: 'auto' });
  }
}


/**
 * The rasteriser's copy of the page loads each stylesheet again, after its
 * frame has already said it loaded; on a busy machine the styles then arrive
 * after the drawing began and the cards come out unstyled. Resolves once every
 * stylesheet of `copy` has loaded or failed, or after `limitMs`.
 */
export function stylesheetsLoaded(copy: Document, limitMs: number): Promise<void> {
  const pending = [...copy.querySelectorAll<HTMLLinkElement>('link[rel~="stylesheet"]')].filter((link) => !link.sheet);
  if (pending.length === 0) return Promise.resolve();
  const loads = pending.map(
    (link) =>
      new Promise<void>((done) => {
        link.addEventListener('load', () => done(), { once: true });
        link.addEventListener('error', () => done(), { once: true });
      }),
  );
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((done) => (timer = setTimeout(done, limitMs)));
  return Promise.race([Promise.all(loads).then(() => undefined), limit]).finally(() => clearTimeout(timer));
}
