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
