// The cost of reading an SVG picture before the engine is given it: the whole
// check (the bytes decoded, entities expanded, the work counted) against the
// decoding of the same bytes alone and against the entity check alone, on
// drawings of a few megabytes as drawing programs write them.
import { it } from 'vitest';
import { pictureRefused } from '../web/src/model/pictureBytes';
import { entityExpansionTooLarge } from '../web/src/model/svgEntities';
import { medianTime } from './generators';

const RUNS = 7;
const SIZES = [1_000_000, 5_000_000];

/** A drawing program's SVG of about `size` characters: groups of styled paths with ids and classes, labels, a style sheet, a gradient. */
function drawing(size: number, styleEntity: boolean): string {
  const head = styleEntity ? '<!DOCTYPE svg [\n<!ENTITY st0 "fill:#FF0000;stroke:#000000;stroke-width:1.5">\n]>\n' : '';
  const parts = [
    `<?xml version="1.0" encoding="UTF-8"?>\n${head}<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="800" height="600" viewBox="0 0 800 600">\n`,
    '<defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></linearGradient>',
    `<style>${Array.from({ length: 200 }, (_, index) => `.st${index}{fill:#${(index * 97).toString(16).padStart(3, '0').slice(0, 3)}}`).join('')}</style></defs>\n`,
  ];
  let length = parts.join('').length;
  for (let index = 0; length < size; index += 1) {
    const style = styleEntity ? '&st0;' : `fill:#${((index * 2654435761) >>> 8).toString(16).padStart(6, '0').slice(0, 6)};stroke-width:1.5`;
    let part =
      index % 10 === 0
        ? `<g id="g${index}" transform="translate(${index % 80} ${index % 60})">\n`
        : index % 10 === 9
          ? '</g>\n'
          : `  <path id="p${index}" class="st${index % 200}" style="${style}" d="M${index % 800} ${index % 600} C 10.5 20.25 30.75 40 50 60 L 70.125 80.5 Q 90 100 110 120 Z"/>\n`;
    if (index % 50 === 7) part += `  <text x="10" y="20" font-size="12">Label number ${index} of the drawing</text>\n`;
    parts.push(part);
    length += part.length;
  }
  parts.push('</g></svg>\n');
  return parts.join('');
}

it('reading a picture costs about what decoding it does', () => {
  const rows: Record<string, string | number>[] = [];
  for (const size of SIZES) {
    for (const styleEntity of [false, true]) {
      const text = drawing(size, styleEntity);
      const bytes = new TextEncoder().encode(text);
      if (pictureRefused(bytes, 'image/svg+xml')) throw new Error('an ordinary drawing was refused');
      const decodeMs = medianTime(RUNS, () => new TextDecoder().decode(bytes));
      const entitiesMs = medianTime(RUNS, () => entityExpansionTooLarge(new TextDecoder().decode(bytes)));
      const checkMs = medianTime(RUNS, () => pictureRefused(bytes, 'image/svg+xml'));
      rows.push({
        drawing: styleEntity ? 'a style entity on every shape' : 'styles written out',
        MB: +(bytes.length / 1e6).toFixed(1),
        'decode ms': +decodeMs.toFixed(1),
        'decode + entity check ms': +entitiesMs.toFixed(1),
        'whole check ms': +checkMs.toFixed(1),
        'check / decode': +(checkMs / decodeMs).toFixed(1),
        'check / entity check': +(checkMs / entitiesMs).toFixed(1),
      });
    }
  }
  console.table(rows);
});
