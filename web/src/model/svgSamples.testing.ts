// For tests: SVG pictures whose DOCTYPE declares entities.

/** The colour `SHORT_ENTITY_SVG` fills its whole picture with. */
export const SHORT_ENTITY_FILL = [255, 0, 255] as const;

/**
 * An ordinary drawing program's SVG: an external DTD named, the namespace URIs
 * and a style declared as entities and used once each; a magenta square.
 */
export const SHORT_ENTITY_SVG = `<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd" [
\t<!ENTITY ns_svg "http://www.w3.org/2000/svg">
\t<!ENTITY ns_xlink "http://www.w3.org/1999/xlink">
\t<!ENTITY st0 "fill:#FF00FF;stroke:none;">
]>
<svg version="1.1" xmlns="&ns_svg;" xmlns:xlink="&ns_xlink;" width="200" height="200" viewBox="0 0 200 200">
\t<rect width="200" height="200" style="&st0;"/>
</svg>
`;

/** Entities l0 to l<depth>, each after the first `fanout` references to the one before. */
export function nestedEntities(depth: number, fanout: number): string {
  const lines = ['<!ENTITY l0 "lol">'];
  for (let level = 1; level <= depth; level += 1) lines.push(`<!ENTITY l${level} "${`&l${level - 1};`.repeat(fanout)}">`);
  return lines.join('\n');
}

const head = (subset: string) => `<?xml version="1.0"?>\n<!DOCTYPE svg [\n${subset}\n]>\n`;

/** Ten entities, each after the first referring ten times to the one before, used once: 3 × 10^9 characters once expanded. */
export const NESTED_ENTITY_SVG = `${head(nestedEntities(9, 10))}<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><text y="20">&l9;</text></svg>\n`;

/** One 200,000-character entity referenced 50,000 times: 10^10 characters once expanded. */
export function longEntitySvg(): string {
  return `${head(`<!ENTITY long "${'x'.repeat(200_000)}">`)}<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><text y="20">${'&long;'.repeat(50_000)}</text></svg>\n`;
}

// SVG pictures whose cost is not bounded by their size, each beside an
// ordinary picture of the same shape.

const SVG_OPEN = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" height="200">';

/** An SVG document holding `content`. */
export const svgOf = (content: string) => `${SVG_OPEN}${content}</svg>\n`;

/** A square of `SHORT_ENTITY_FILL`'s colour in front of the rest, so a picture that shows can be told from one that does not. */
const MARK = '<rect width="200" height="200" fill="#FF00FF"/>';

/** `fanout` `<use>`s a level (through `<symbol>`s when asked), `depth` levels, the last used once: fanout^depth squares. */
export function nestedUses(depth: number, fanout: number, symbol = false): string {
  const tag = symbol ? 'symbol' : 'g';
  const size = symbol ? ' width="10" height="10"' : '';
  const levels = [`<${tag} id="l0"><rect width="1" height="1" fill="#0000FF"/></${tag}>`];
  for (let level = 1; level <= depth; level += 1) {
    const uses = Array.from({ length: fanout }, (_, index) => `<use xlink:href="#l${level - 1}" x="${index % 10}"${size}/>`).join('');
    levels.push(`<${tag} id="l${level}">${uses}</${tag}>`);
  }
  return svgOf(`${MARK}<defs>${levels.join('')}</defs><use href="#l${depth}"${size}/>`);
}

/** A path of `vertices` vertices with a marker at each vertex between its ends; the marker holds a path of `inner` vertices with markers of its own. */
export function markedPath(vertices: number, inner = 0): string {
  const line = (count: number) => `M0 0 ${Array.from({ length: count - 1 }, (_, index) => `L${index % 200} ${index % 7}`).join(' ')}`;
  const content = inner > 0 ? `<path d="${line(inner)}" marker-mid="url(#dot)"/>` : '<circle r="1"/>';
  return svgOf(
    `${MARK}<defs><marker id="dot" markerWidth="2" markerHeight="2"><circle r="1"/></marker><marker id="m" markerWidth="2" markerHeight="2">${content}</marker></defs>` +
      `<path d="${line(vertices)}" marker-mid="url(#m)" fill="none" stroke="#000"/>`,
  );
}

/** A square drawn through a filter made of `primitives`. */
export const filtered = (primitives: string, shapes = 1) =>
  svgOf(`<filter id="f">${primitives}</filter>${MARK}${'<rect width="20" height="20" filter="url(#f)"/>'.repeat(shapes)}`);

/** `count` blends, each reading the two results before it. */
export const blendChain = (count: number) =>
  Array.from({ length: count }, (_, index) => `<feBlend result="r${index}" in="${index > 0 ? `r${index - 1}` : 'SourceGraphic'}" in2="${index > 1 ? `r${index - 2}` : 'SourceGraphic'}"/>`).join('');

/** Eleven primitives as a drawing program writes a shadow and glow. */
export const ORDINARY_PRIMITIVES =
  '<feGaussianBlur in="SourceAlpha" stdDeviation="3" result="blur"/><feOffset dx="2" dy="2" result="offset"/><feFlood flood-color="#000"/>' +
  '<feComposite in2="offset" operator="in" result="shadow"/><feMorphology in="SourceAlpha" radius="2" operator="dilate" result="grown"/>' +
  '<feColorMatrix in="grown" type="saturate" values="0.5" result="glow"/><feTurbulence baseFrequency="0.05" numOctaves="4" result="noise"/>' +
  '<feDisplacementMap in="glow" in2="noise" scale="4" result="wavy"/><feComponentTransfer in="wavy" result="faded"><feFuncA type="linear" slope="0.5"/></feComponentTransfer>' +
  '<feBlend in="SourceGraphic" in2="faded" mode="multiply" result="lit"/><feMerge><feMergeNode in="shadow"/><feMergeNode in="lit"/></feMerge>';

/** One `<text>` of `length` characters in one run. */
export const textRun = (length: number) => svgOf(`${MARK}<text y="20">${'abcdefghi '.repeat(Math.ceil(length / 10)).slice(0, length)}</text>`);

/** `rules` rules, each `:has()` a class, over 10,000 squares in groups nested ten deep. */
export function hasRules(rules: number, selector = (index: number) => `g:has(rect.c${index}) rect`): string {
  const style = Array.from({ length: rules }, (_, index) => `${selector(index)} { fill: #00FF00 }`).join('\n');
  const nested = (depth: number): string => (depth === 0 ? '<rect class="c0" width="1" height="1"/>'.repeat(10) : `<g>${nested(depth - 1)}</g>`);
  return svgOf(`<style>${style}</style>${MARK}${Array.from({ length: 1000 }, () => nested(10)).join('')}`);
}

/** `count` squares, each animated every millisecond. */
export const animatedSquares = (count: number) =>
  svgOf(`${MARK}${'<rect width="5" height="5"><animate attributeName="x" values="0;10" dur="0.001s" repeatCount="indefinite"/></rect>'.repeat(count)}`);

/** Text's UTF-8 bytes in base64, in a browser as in Node. */
export function base64Of(text: string): string {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

/** A picture showing `inner` through an `<image>` of a base64 `data:` URL. */
export const imageOf = (inner: string) => svgOf(`${MARK}<image width="100" height="100" href="data:image/svg+xml;base64,${base64Of(inner)}"/>`);

/** Small pictures that each ask for more work than the page can give and still answer, by what they ask. */
export const costlyPictures = (): [name: string, svg: string][] => [
  ['<use> groups 17 deep, 2 a level', nestedUses(17, 2)],
  ['a path of 100,000 vertices whose marker holds a marked path', markedPath(100_000, 3)],
  ['one run of 30,000 characters', textRun(30_000)],
  ['turbulence of 10^6 octaves', filtered('<feTurbulence numOctaves="1000000"/>')],
  ['90 blends, each reading the two results before it', filtered(blendChain(90))],
  ['the entity bomb as a data: URL in an <image>', imageOf(NESTED_ENTITY_SVG)],
];

/** Pictures of the same shapes that real drawings have, each covered by the magenta square. */
export const ordinaryPictures = (): [name: string, svg: string][] => [
  ['<use> groups 3 deep, 3 a level', nestedUses(3, 3)],
  ['a path of 100 vertices whose marker holds a marked path', markedPath(100, 3)],
  ['one run of 800 characters', textRun(800)],
  ['eleven primitives as drawing programs write them', filtered(ORDINARY_PRIMITIVES)],
  ['a picture with short entities as a data: URL in an <image>', imageOf(SHORT_ENTITY_SVG)],
];
