import { describe, expect, it } from 'vitest';
import { growthRatio } from './growth.testing';
import { SVG_WORK_LIMITS, svgTooCostly, svgWork, type SvgWorkLimit } from './svgCost';
import {
  animatedSquares,
  base64Of,
  blendChain,
  filtered,
  hasRules,
  imageOf,
  markedPath,
  NESTED_ENTITY_SVG,
  nestedUses,
  ORDINARY_PRIMITIVES,
  SHORT_ENTITY_SVG,
  svgOf,
  textRun,
} from './svgSamples.testing';

/** A construct: a picture that asks too much, the bound it passes, and an ordinary picture of the same shape. */
type Row = [construct: string, refused: string, bound: SvgWorkLimit | 'entities', ordinary: string];

function checks(rows: Row[]) {
  it.each(rows)('%s', (_construct, refused, bound, ordinary) => {
    expect(svgWork(refused)).toEqual({ refused: bound });
    expect(svgWork(ordinary)).toHaveProperty('work');
  });
}

const repeat = (text: string, count: number) => text.repeat(count);
const percentEncoded = (inner: string) => `data:image/svg+xml,${encodeURIComponent(inner)}`;

describe('elements drawn through references', () => {
  checks([
    ['<use> groups 17 deep, 2 a level', nestedUses(17, 2), 'referenced', nestedUses(3, 2)],
    ['<use> groups 17 deep, 9 a level', nestedUses(17, 9), 'referenced', nestedUses(3, 9)],
    ['<use> 5 deep, 10 a level (10^5 squares)', nestedUses(5, 10), 'referenced', nestedUses(3, 3)],
    ['the same through <symbol>', nestedUses(5, 10, true), 'referenced', nestedUses(3, 3, true)],
    [
      'uses nested in definitions nothing paints, which the engines still build',
      svgOf(`<defs><g id="a"><rect/></g>${Array.from({ length: 18 }, (_, level) => `<g id="b${level}">${repeat(`<use href="#${level ? `b${level - 1}` : 'a'}"/>`, 2)}</g>`).join('')}</defs>`),
      'cloned',
      svgOf(`<defs><g id="a"><rect/></g>${Array.from({ length: 3 }, (_, level) => `<g id="b${level}">${repeat(`<use href="#${level ? `b${level - 1}` : 'a'}"/>`, 2)}</g>`).join('')}</defs>`),
    ],
    [
      'a 2,000-square group used ten times',
      svgOf(`<defs><g id="many">${repeat('<rect width="1" height="1"/>', 2_000)}</g></defs>${repeat('<use href="#many"/>', 10)}`),
      'referenced',
      svgOf(`<defs><g id="many">${repeat('<rect width="1" height="1"/>', 2_000)}</g></defs>${repeat('<use href="#many"/>', 2)}`),
    ],
    [
      'patterns filling squares that are filled with patterns, five levels',
      svgOf(
        `<defs>${Array.from({ length: 6 }, (_, level) => `<pattern id="p${level}" width="1" height="1">${repeat(`<rect width="1" height="1"${level ? ` fill="url(#p${level - 1})"` : ''}/>`, 10)}</pattern>`).join('')}</defs><rect width="9" height="9" fill="url(#p5)"/>`,
      ),
      'drawn',
      svgOf(`<defs><pattern id="p" width="4" height="4"><rect width="2" height="2"/></pattern></defs>${repeat('<rect width="9" height="9" fill="url(#p)"/>', 100)}`),
    ],
  ]);

  it('follows references the DOCTYPE gives every <use> by default', () => {
    const levels = Array.from({ length: 6 }, (_, level) => `<g id="l${level}">${level ? repeat(`<use xlink:href="#l${level - 1}"/>`, 10) : '<rect/>'}</g>`).join('');
    const text = `<!DOCTYPE svg [<!ENTITY target "#l5"><!ATTLIST use href CDATA "&target;">]>${svgOf(`<defs>${levels}</defs><use/>`)}`;
    expect(svgWork(text)).toEqual({ refused: 'referenced' });
  });

  it.each<[string, string]>([
    ['a <use> of its own group', svgOf('<g id="a"><rect/><use href="#a"/></g>')],
    ['two groups using each other', svgOf('<g id="a"><use href="#b"/></g><g id="b"><use href="#a"/></g>')],
    ['a use of its own, and of nothing', svgOf('<use id="u" href="#u"/><use href="#missing"/><use href="other.svg#x"/>')],
    ['markers that mark each other', svgOf('<marker id="m"><path d="M0 0 L1 1 L2 2" marker-mid="url(#m)"/></marker><path d="M0 0 L1 1 L2 2" marker-mid="url(#m)"/>')],
  ])('%s draws nothing more, and is no error', (_name, text) => {
    expect(svgWork(text)).toHaveProperty('work');
  });

  it('counts each element as often as it is drawn', () => {
    // 3^3 squares through three levels; the groups and uses around them are not counted.
    expect(svgWork(nestedUses(3, 3))).toMatchObject({ work: { referenced: 27 } });
    expect(svgWork(markedPath(102))).toMatchObject({ work: { markers: 100 } });
  });
});

describe('markers', () => {
  const marker = '<marker id="m"><circle r="1"/></marker>';
  const path = (count: number, attributes = '') => `<path d="M0 0 ${repeat('L1 1 ', count - 1)}"${attributes}/>`;
  checks([
    ['a path of 100,000 vertices whose marker holds a marked path', markedPath(100_000, 3), 'markers', markedPath(100, 3)],
    ['a mid marker on every vertex of 150,000', svgOf(`${marker}${path(150_000, ' marker-mid="url(#m)"')}`), 'markers', svgOf(`${marker}${path(34_000, ' marker-mid="url(#m)"')}`)],
    ['markers a group passes on to its paths', svgOf(`${marker}<g marker-mid="url(#m)">${path(150_000)}</g>`), 'markers', svgOf(`${marker}<g marker-end="url(#m)">${path(150_000)}</g>`)],
    ['markers a style sheet sets', svgOf(`<style>path { marker: url(#m) }</style>${marker}${path(150_000)}`), 'markers', svgOf(`<style>path { marker-end: url(#m) }</style>${marker}${path(150_000)}`)],
    ['markers a <use> passes on', svgOf(`${marker}<defs>${path(150_000, ' id="p"')}</defs><use href="#p" style="marker-mid:url(#m)"/>`), 'markers', svgOf(`${marker}<defs>${path(150_000, ' id="p"')}</defs><use href="#p"/>`)],
    [
      'markers the DOCTYPE gives every path by default',
      `<!DOCTYPE svg [<!ATTLIST path marker-mid CDATA "url(#m)">]>${svgOf(`${marker}${path(150_000)}`)}`,
      'markers',
      `<!DOCTYPE svg [<!ATTLIST path fill CDATA "#00FF00" stroke CDATA #IMPLIED>]>${svgOf(`${marker}${path(150_000)}`)}`,
    ],
    ['a polyline', svgOf(`${marker}<polyline marker-mid="url(#m)" points="${repeat('1,2 ', 150_000)}"/>`), 'markers', svgOf(`${marker}<polyline marker-mid="url(#m)" points="${repeat('1,2 ', 1000)}"/>`)],
  ]);

  it.each<[string, number]>([
    ['M0 0 L1 1 2 2 3 3', 4],
    ['M0,0L1,1l1-1l.5.5.5.5', 5],
    ['m0 0h1v1h-1z', 5],
    ['M1e2-1e-2 C1 2 3 4 5 6 7 8 9 10 11 12 A1 1 0 0 1 5 5', 4],
    ['', 0],
  ])('path data %j has %d vertices', (data, vertices) => {
    const text = svgOf(`<marker id="m"><rect/></marker><path d="${data}" marker-mid="url(#m)"/>`);
    expect(svgWork(text)).toMatchObject({ work: { markers: Math.max(0, vertices - 2) } });
  });
});

describe('text', () => {
  checks([
    ['one <text> of 30,000 characters', textRun(30_000), 'text', textRun(800)],
    ['a run of character references', svgOf(`<text>${repeat('&#97;', 30_000)}</text>`), 'text', svgOf(`<text>${repeat('&#97;', 800)}</text>`)],
    ['a run kept with its spaces', svgOf(`<text xml:space="preserve">${repeat(' ', 30_000)}</text>`), 'text', svgOf(`<text xml:space="preserve">${repeat(' ', 800)}</text>`)],
    ['a 2,000-character run drawn ten times', svgOf(`<defs><text id="t">${repeat('x', 2_000)}</text></defs>${repeat('<use href="#t"/>', 10)}`), 'text', svgOf(`<defs><text id="t">${repeat('x', 2_000)}</text></defs><use href="#t"/>`)],
    ['a run in a text path', svgOf(`<path id="p" d="M0 0 L100 0"/><text><textPath href="#p">${repeat('y', 30_000)}</textPath></text>`), 'text', svgOf(`<path id="p" d="M0 0 L100 0"/><text><textPath href="#p">${repeat('y', 800)}</textPath></text>`)],
  ]);

  it('counts the runs between tags apart: many short runs cost the engine little', () => {
    expect(svgWork(svgOf(`<text>${repeat(`<tspan>${repeat('z', 100)}</tspan>`, 300)}</text>`))).toHaveProperty('work');
    expect(svgWork(svgOf(repeat(`<text>${repeat('z', 100)}</text>`, 500)))).toHaveProperty('work');
  });
});

describe('filters', () => {
  checks([
    ['90 blends, each reading the two results before it', filtered(blendChain(90)), 'filterUse', filtered(blendChain(8))],
    ['turbulence of 10^6 octaves', filtered('<feTurbulence numOctaves="1000000"/>'), 'filterUse', filtered('<feTurbulence numOctaves="4"/>')],
    ['a convolution of order 1000', filtered('<feConvolveMatrix order="1000"/>'), 'filterUse', filtered('<feConvolveMatrix order="3" kernelMatrix="1 0 0 0 1 0 0 0 1"/>')],
    ['a merge reading one result many times', filtered(`<feTurbulence numOctaves="8" result="n"/><feMerge>${repeat('<feMergeNode in="n"/>', 200)}</feMerge>`), 'filterUse', filtered(ORDINARY_PRIMITIVES)],
    ['eleven primitives on 10,000 shapes', filtered(ORDINARY_PRIMITIVES, 10_000), 'filter', filtered(ORDINARY_PRIMITIVES, 100)],
    ['a filter set by a style sheet on every shape', svgOf(`<style>* { filter: url(#f) }</style><filter id="f">${ORDINARY_PRIMITIVES}</filter>${repeat('<rect/>', 10_000)}`), 'filter', svgOf(`<style>.a { fill: red }</style><filter id="f">${ORDINARY_PRIMITIVES}</filter>${repeat('<rect/>', 10_000)}`)],
  ]);

  it('lets a wide morphology or blur through: they cost the engines nothing extra', () => {
    expect(svgWork(filtered('<feMorphology radius="10000"/><feGaussianBlur stdDeviation="100000"/>'))).toHaveProperty('work');
  });
});

describe('style sheets', () => {
  const squares = (count: number) => repeat('<rect class="a" width="1" height="1"/>', count);
  checks([
    ['10,000 :has() rules over 10,000 elements', hasRules(10_000), 'style', hasRules(1)],
    ['100 :has() rules over 10,000 elements', hasRules(100), 'has', hasRules(3)],
    ['the same written with escapes and in upper case', hasRules(100, (index) => `g:H\\61S(rect.c${index}) rect`), 'has', hasRules(3, (index) => `g:H\\61S(rect.c${index}) rect`)],
    ['the same inside :is()', hasRules(100, (index) => `:is(g:has(.c${index})) rect`), 'has', hasRules(3, (index) => `:is(g:has(.c${index})) rect`)],
    [
      '10,000 rules every square is tried against',
      svgOf(`<style>${Array.from({ length: 10_000 }, (_, index) => `rect:nth-child(${index}n+1) { fill: red }`).join('\n')}</style>${squares(10_000)}`),
      'style',
      svgOf(`<style>${Array.from({ length: 100 }, (_, index) => `rect:nth-child(${index}n+1) { fill: red }`).join('\n')}</style>${squares(10_000)}`),
    ],
  ]);

  it('files a rule under its class, so many class rules cost each element one try', () => {
    // As drawing programs write them: one class per style, one class per shape.
    const rules = Array.from({ length: 5_000 }, (_, index) => `.st${index}{fill:#${(index % 4096).toString(16).padStart(3, '0')}}`).join('');
    const shapes = Array.from({ length: 15_000 }, (_, index) => `<path class="st${index % 5_000}" d="M0 0h1"/>`).join('');
    const result = svgWork(svgOf(`<style>${rules}</style>${shapes}`));
    expect(result).toMatchObject({ work: { style: 15_000 } });
  });
});

describe('elements and animations', () => {
  checks([
    ['150,000 elements', svgOf(repeat('<rect/>', 150_000)), 'elements', svgOf(repeat('<rect/>', 16_000))],
    ['10,000 squares animated every millisecond', animatedSquares(10_000), 'animations', animatedSquares(2)],
    ['a style sheet animating 1,000 squares', svgOf(`<style>@keyframes k { to { opacity: 0 } } rect { animation: k 1ms infinite }</style>${repeat('<rect/>', 1_000)}`), 'animations', svgOf(`<style>@keyframes k { to { opacity: 0 } } .spin { animation: k 1s infinite }</style><rect class="spin"/>`)],
    ['style attributes animating 1,000 squares', svgOf(repeat('<rect style="animation: k 1ms infinite"/>', 1_000)), 'animations', svgOf(repeat('<rect style="animation: none"/>', 1_000))],
  ]);
});

describe('pictures inside pictures', () => {
  const bomb = NESTED_ENTITY_SVG;
  const many = nestedUses(5, 10);
  const depth = (levels: number): string => (levels === 0 ? svgOf('<rect width="9" height="9"/>') : imageOf(depth(levels - 1)));
  checks([
    ['the entity bomb as a data: URL in an <image>', imageOf(bomb), 'entities', imageOf(SHORT_ENTITY_SVG)],
    ['10^5 squares through <use> in an <image>', imageOf(many), 'referenced', imageOf(nestedUses(3, 3))],
    ['the same percent-encoded', svgOf(`<image href="${percentEncoded(many)}"/>`), 'referenced', svgOf(`<image href="${percentEncoded(nestedUses(3, 3))}"/>`)],
    ['the same as a style sheet\'s mask image', svgOf(`<style>rect { mask-image: url("data:image/svg+xml;base64,${base64Of(many)}") }</style><rect/>`), 'referenced', svgOf(`<style>rect { mask-image: url("data:image/svg+xml;base64,${base64Of(SHORT_ENTITY_SVG)}") }</style><rect/>`)],
    ['the same in a filter image', svgOf(`<filter id="f"><feImage xlink:href="data:image/svg+xml;base64,${base64Of(many)}"/></filter><rect filter="url(#f)"/>`), 'referenced', svgOf(`<filter id="f"><feImage xlink:href="data:image/svg+xml;base64,${base64Of(SHORT_ENTITY_SVG)}"/></filter><rect filter="url(#f)"/>`)],
    ['the same in a foreign object\'s HTML', svgOf(`<foreignObject width="9" height="9"><img xmlns="http://www.w3.org/1999/xhtml" src="DATA:image/svg+xml;base64,${base64Of(many)}"/></foreignObject>`), 'referenced', svgOf(`<foreignObject width="9" height="9"><img xmlns="http://www.w3.org/1999/xhtml" src="data:image/svg+xml;base64,${base64Of(SHORT_ENTITY_SVG)}"/></foreignObject>`)],
    ['one small picture painted by 200 images, 100 squares each time', svgOf(`<defs><image id="i" href="data:image/svg+xml;base64,${base64Of(svgOf(repeat('<rect/>', 100)))}"/></defs>${repeat('<use href="#i"/>', 200)}`), 'referenced', svgOf(repeat(`<image href="data:image/svg+xml;base64,${base64Of(svgOf(repeat('<rect/>', 100)))}"/>`, 20))],
    ['an imported style sheet of :has() rules', svgOf(`<style>@import url(data:text/css;base64,${base64Of(Array.from({ length: 200 }, (_, index) => `g:has(.c${index}) rect{fill:red}`).join(''))});</style>${repeat('<g><rect/></g>', 5_000)}`), 'has', svgOf(`<style>@import url(data:text/css;base64,${base64Of('rect{fill:red}')});</style>${repeat('<g><rect/></g>', 5_000)}`)],
    ['pictures nested six deep', depth(6), 'nesting', depth(3)],
    [
      '2,000 distinct tiny pictures',
      svgOf(Array.from({ length: 2_000 }, (_, index) => `<image href="${percentEncoded(svgOf(`<rect id="r${index}"/>`))}"/>`).join('')),
      'pictures',
      svgOf(Array.from({ length: 2_000 }, () => `<image href="${percentEncoded(svgOf('<rect/>'))}"/>`).join('')),
    ],
    [
      'a style sheet an xml-stylesheet instruction links',
      `<?xml-stylesheet type="text/css" href="data:text/css;base64,${base64Of(Array.from({ length: 200 }, (_, index) => `g:has(.c${index}) rect{fill:red}`).join(''))}"?>${svgOf(repeat('<g><rect/></g>', 5_000))}`,
      'has',
      `<?xml-stylesheet type="text/css" href="data:text/css;base64,${base64Of('rect{fill:red}')}"?>${svgOf(repeat('<g><rect/></g>', 5_000))}`,
    ],
  ]);

  it('reads neither a bitmap nor a data: URL that does not decode', () => {
    expect(svgWork(svgOf('<image href="data:image/png;base64,iVBORw0KGgo="/><image href="data:image/svg+xml;base64,@@@"/>'))).toHaveProperty('work');
  });
});

describe('svgWork', () => {
  it.each<[string, string]>([
    ['an unclosed element', '<svg xmlns="http://www.w3.org/2000/svg"><g><rect'],
    ['a lone "<" and an attribute without quotes', '<svg><text>a < b</text><rect width=5/></svg>'],
    ['end tags that close nothing', '</g></svg><rect/></text>'],
    ['comments, processing instructions and character data', '<?xml version="1.0"?><!-- <use href="#a"/> --><svg><![CDATA[<use href="#a"/>]]></svg>'],
    ['an empty text', ''],
  ])('reads %s without failing', (_name, text) => {
    expect(svgWork(text)).toHaveProperty('work');
  });

  it('still refuses entities that expand too far', () => {
    expect(svgWork(NESTED_ENTITY_SVG)).toEqual({ refused: 'entities' });
    expect(svgTooCostly(NESTED_ENTITY_SVG)).toBe(true);
    expect(svgTooCostly(SHORT_ENTITY_SVG)).toBe(false);
  });

  it('counts the elements entities bring in', () => {
    const text = `<!DOCTYPE svg [<!ENTITY u '<use href="#l0"/><use href="#l0"/><use href="#l0"/><use href="#l0"/>'>]>${svgOf(`<g id="l0">${repeat('<rect/>', 100)}</g>${repeat('&u;', 30)}`)}`;
    expect(svgWork(text)).toEqual({ refused: 'referenced' });
  });

  it('keeps every bound well above the largest figure of real drawings', () => {
    expect(SVG_WORK_LIMITS.elements).toBeGreaterThan(16_000 * 5);
    expect(SVG_WORK_LIMITS.referenced).toBeGreaterThan(2_402 * 4);
    expect(SVG_WORK_LIMITS.markers).toBeGreaterThan(33_755 * 2);
    expect(SVG_WORK_LIMITS.text).toBeGreaterThan(865 ** 2 * 10);
  });

  it('reads a drawing in time linear in its length', () => {
    const drawing = (count: number, variant: number) =>
      svgOf(`<style>.s${variant}{fill:red}</style>${Array.from({ length: count }, (_, index) => `<path id="p${index}" class="s${variant}" style="stroke:#000" d="M${index} 0 L1 2 3 4"/>`).join('')}`);
    // A cost growing with the square of the length would give 16.
    expect(growthRatio(svgTooCostly, drawing, 2_000, 32_000)).toBeLessThan(4);
  });

  it('reads end tags that close nothing, under deep nesting, in time linear in their number', () => {
    const unmatched = (count: number, variant: number) => `<svg>${repeat('<g>', count)}${repeat(`</x${variant}>`, count * 4)}</svg>`;
    expect(growthRatio(svgTooCostly, unmatched, 1_000, 16_000)).toBeLessThan(4);
  });
});
