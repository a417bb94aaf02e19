import { describe, expect, it } from 'vitest';
import { growthRatio } from './growth.testing';
import { ENTITY_EXPANSION_ALLOWANCE, entityExpansionTooLarge } from './svgEntities';
import { longEntitySvg, NESTED_ENTITY_SVG, nestedEntities, SHORT_ENTITY_SVG } from './svgSamples.testing';

/** An SVG document with the given internal subset (none: no DOCTYPE) and content. */
function svg(subset: string | undefined, content: string, attributes = ''): string {
  const doctype = subset === undefined ? '' : `<!DOCTYPE svg [\n${subset}\n]>\n`;
  return `<?xml version="1.0" encoding="UTF-8"?>\n${doctype}<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"${attributes}>${content}</svg>`;
}

const LONG = `<!ENTITY long "${'x'.repeat(200_000)}">`;
const SHORT_SUBSET = [
  '\t<!ENTITY ns_extend "http://ns.example.com/Extensibility/1.0/">',
  '\t<!ENTITY ns_ai "http://ns.example.com/Illustrator/10.0/">',
  '\t<!ENTITY st0 "fill:#FF0000;stroke:none;">',
].join('\n');

describe('entityExpansionTooLarge', () => {
  it.each<[string, string]>([
    ['entities nested ten deep, ten references each', NESTED_ENTITY_SVG],
    ['one 200,000-character entity referenced 50,000 times', longEntitySvg()],
    ['the long entity referenced in attribute values', svg(LONG, '', ` aria-label="${'&long;'.repeat(30)}" data-x="${'&long;'.repeat(30)}"`)],
    ['the long entity in an attribute default', svg(`${LONG}<!ATTLIST svg data-x CDATA "${'&long;'.repeat(30)}">`, '')],
    ['an entity that refers to itself', svg('<!ENTITY self "a&self;">', '&self;')],
    ['entities that refer to each other', svg('<!ENTITY a "&b;"><!ENTITY b \'&a;\'>', '<text>&a;</text>')],
    ['a reference hidden in a character reference', svg(`${LONG}<!ENTITY hidden "&#38;long;&#x26;long;">`, '&hidden;'.repeat(20))],
    ['entities declared by a parameter entity', svg(`<!ENTITY % declare "<!ENTITY long '${'y'.repeat(100_000)}'>"> %declare;`, '&long;'.repeat(100))],
    ['parameter entities that expand into more parameter references', svg(`<!ENTITY % p0 "<!-- x -->">${Array.from({ length: 25 }, (_, level) => `<!ENTITY % p${level + 1} "&#37;p${level};&#37;p${level};">`).join('')} %p25;`, '')],
    ['a parameter entity that includes itself', svg('<!ENTITY % loop "&#37;loop;"> %loop;', '')],
    ['a parameter entity in an entity value', svg(`<!ENTITY % text "${'z'.repeat(100_000)}"><!ENTITY use "%text;">`, '&use;'.repeat(100))],
    ['a declaration inside a conditional section', svg(`<![IGNORE[ ]]> ${LONG}`, '&long;'.repeat(100))],
  ])('refuses %s', (_name, text) => {
    expect(entityExpansionTooLarge(text)).toBe(true);
  });

  it.each<[string, string]>([
    ['an SVG without a DOCTYPE', svg(undefined, '<rect width="10" height="10"/>')],
    ['a DOCTYPE naming only an external subset', '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n<svg/>'],
    ['namespace and style entities as drawing programs write them, used once each', SHORT_ENTITY_SVG],
    ['a short entity used on every one of many shapes', svg(SHORT_SUBSET, '<rect style="&st0;"/>'.repeat(20_000), ' xmlns:x="&ns_extend;"')],
    ['nested entities declared but never used', svg(nestedEntities(10, 10), '<text>&amp;&lt;&#38;&#x3c;</text>')],
    ['declarations inside comments and processing instructions', svg(`<!-- ${LONG} --><?note ${LONG} ?>`, '&long;'.repeat(100))],
    ['an external entity, which is never loaded', svg('<!ENTITY outside SYSTEM "https://example.com/a.txt">', '&outside;'.repeat(100_000))],
    ['a DOCTYPE that is not in the prolog', `<svg xmlns="http://www.w3.org/2000/svg"><text><![CDATA[<!DOCTYPE svg [${LONG}]>]]>${'&long;'.repeat(100)}</text></svg>`],
    ['an unfinished DOCTYPE', '<!DOCTYPE svg [ <!ENTITY a "'],
    ['empty text', ''],
  ])('lets through %s', (_name, text) => {
    expect(entityExpansionTooLarge(text)).toBe(false);
  });

  it('refuses once the expansion passes the document\'s length plus the allowance', () => {
    // Ten characters per reference: 100 references add 1000.
    const text = svg('<!ENTITY ten "0123456789">', '&ten;'.repeat(100));
    expect(entityExpansionTooLarge(text, 1000 - text.length)).toBe(false);
    expect(entityExpansionTooLarge(text, 999 - text.length)).toBe(true);
    expect(ENTITY_EXPANSION_ALLOWANCE).toBeGreaterThanOrEqual(1024 * 1024);
  });

  it('reads a document of many references in time linear in its length', () => {
    const text = (count: number, variant: number) => svg(`<!ENTITY s${variant} "ab"><!ENTITY t "&s${variant};&s${variant};">`, `<g class="&t;"/>`.repeat(count));
    expect(growthRatio(entityExpansionTooLarge, text, 10_000, 160_000)).toBeLessThan(3);
  });
});
