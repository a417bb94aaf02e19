// For tests: SVGs that are heavy but ordinary, the size and kind a drawing
// program saves (thousands of labels, a showcase of filters), each with a band
// of a colour of its own so that a test can tell it is shown. Made from a
// seeded sequence: the same bytes every run.

/** The colour of `labelsSvg`'s band. */
export const LABELS_FILL = [40, 90, 200] as const;
/** The colour of `filtersSvg`'s band. */
export const FILTERS_FILL = [200, 40, 160] as const;

/** A repeatable sequence of numbers in [0, 1). */
function sequence(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    // xorshift32
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 2 ** 32;
  };
}

const hex = (rgb: readonly number[]) => `#${rgb.map((channel) => channel.toString(16).padStart(2, '0')).join('')}`;
const fixed = (value: number) => value.toFixed(1);

const FONTS = ['serif', 'sans-serif', 'monospace'];
const SIZES = [9, 10, 12];
const TURNS = [-45, 90];
const WORDS = ['junction', 'valve', 'sensor', 'buffer', 'Übergang', 'relay', 'ĉambro', 'filter', 'ramp', 'Größe', 'loop', 'mixer'];

/**
 * 2,000 text labels (about 265 KB) in rows below a band of `LABELS_FILL`, as a
 * chart or a plan has them: a few fonts, sizes and weights, some italic, some
 * turned. Drawn for a card it takes the drawing program alone one to two
 * seconds of processor time (labels each of a size and a slant of their own
 * took it past its full budget).
 */
export function labelsSvg(): string {
  const count = 2000;
  const next = sequence(2000);
  const pick = <T>(list: readonly T[]) => list[Math.floor(next() * list.length)];
  const [width, height, band] = [1600, 1400, 300];
  const columns = 20;
  const rows = Math.ceil(count / columns);
  const labels: string[] = [];
  for (let index = 0; index < count; index += 1) {
    const x = (index % columns) * (width / columns) + 4;
    const y = Math.round(band + 12 + Math.floor(index / columns) * ((height - band - 16) / rows));
    const turn = next() < 0.1 ? ` transform="rotate(${pick(TURNS)} ${x} ${y})"` : '';
    const weight = next() < 0.5 ? ' font-weight="bold"' : '';
    const style = next() < 0.1 ? ' font-style="italic"' : '';
    labels.push(
      `<text id="label-${index}" x="${x}" y="${y}"${turn} font-family="${pick(FONTS)}" font-size="${pick(SIZES)}"${weight}${style} ` +
        `fill="${hex([0, 0, 0].map(() => Math.floor(next() * 120)))}">${pick(WORDS)} ${index} ${pick(WORDS)}</text>`,
    );
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">\n` +
    `<rect width="${width}" height="${height}" fill="#ffffff"/><rect width="${width}" height="${band}" fill="${hex(LABELS_FILL)}"/>\n` +
    `${labels.join('\n')}\n</svg>\n`
  );
}

/**
 * One stage of a filter chain: its primitives read `input` (the shape, or the
 * stage before) and end in the result `output`; `kind` chooses what it does.
 */
function filterStage(kind: number, input: string, output: string, seed: number, next: () => number): string {
  const n = (low: number, high: number) => fixed(low + next() * (high - low));
  const r = (name: string) => `${output}${name}`;
  const turbulence = () =>
    `<feTurbulence type="${next() < 0.5 ? 'turbulence' : 'fractalNoise'}" baseFrequency="${(0.01 + next() * 0.08).toFixed(3)}" numOctaves="${1 + Math.floor(next() * 4)}" seed="${seed}" result="${r('n')}"/>`;
  const light = () =>
    next() < 0.5
      ? `<feDistantLight azimuth="${n(0, 360)}" elevation="${n(20, 70)}"/>`
      : `<fePointLight x="${n(-50, 150)}" y="${n(-50, 150)}" z="${n(40, 200)}"/>`;
  const kernel = () => Array.from({ length: 9 }, () => Math.floor(next() * 5) - 2).join(' ');
  const matrix = () => Array.from({ length: 20 }, (_, at) => (at % 6 === 0 ? n(0.5, 1) : at % 5 === 4 ? '0' : n(0, 0.3))).join(' ');
  switch (kind % 8) {
    case 0:
      return `<feGaussianBlur in="${input}" stdDeviation="${n(1, 4)}" result="${r('b')}"/><feOffset in="${r('b')}" dx="${n(1, 5)}" dy="${n(1, 5)}" result="${r('s')}"/><feComposite in="${input}" in2="${r('s')}" operator="over" result="${output}"/>`;
    case 1:
      return `${turbulence()}<feDisplacementMap in="${input}" in2="${r('n')}" scale="${n(4, 20)}" xChannelSelector="R" yChannelSelector="G" result="${output}"/>`;
    case 2:
      return `<feGaussianBlur in="${input}" stdDeviation="${n(1, 3)}" result="${r('b')}"/><feDiffuseLighting in="${r('b')}" surfaceScale="${n(2, 6)}" diffuseConstant="${n(0.6, 1.2)}" lighting-color="#fff4d8" result="${r('l')}">${light()}</feDiffuseLighting><feComposite in="${r('l')}" in2="${input}" operator="arithmetic" k1="1" k2="0" k3="0" k4="0" result="${output}"/>`;
    case 3:
      return `<feGaussianBlur in="${input}" stdDeviation="${n(1, 3)}" result="${r('b')}"/><feSpecularLighting in="${r('b')}" surfaceScale="${n(2, 6)}" specularConstant="${n(0.6, 1.2)}" specularExponent="${n(8, 30)}" lighting-color="#ffffff" result="${r('l')}">${light()}</feSpecularLighting><feComposite in="${r('l')}" in2="${input}" operator="in" result="${r('p')}"/><feComposite in="${input}" in2="${r('p')}" operator="arithmetic" k1="0" k2="1" k3="1" k4="0" result="${output}"/>`;
    case 4:
      return `<feMorphology in="${input}" operator="${next() < 0.5 ? 'dilate' : 'erode'}" radius="${n(1, 3)}" result="${r('m')}"/><feColorMatrix in="${r('m')}" type="hueRotate" values="${n(0, 360)}" result="${output}"/>`;
    case 5:
      return `<feConvolveMatrix in="${input}" order="3" kernelMatrix="${kernel()}" divisor="1" preserveAlpha="true" result="${r('e')}"/><feComposite in="${r('e')}" in2="${input}" operator="atop" result="${output}"/>`;
    case 6:
      return `${turbulence()}<feColorMatrix in="${r('n')}" type="saturate" values="${n(0, 1)}" result="${r('g')}"/><feComposite in="${r('g')}" in2="${input}" operator="in" result="${r('t')}"/><feBlend in="${r('t')}" in2="${input}" mode="multiply" result="${output}"/>`;
    default:
      return `<feColorMatrix in="${input}" type="matrix" values="${matrix()}" result="${r('c')}"/><feGaussianBlur in="${r('c')}" stdDeviation="${n(0.5, 2)}" result="${r('o')}"/><feMerge result="${output}"><feMergeNode in="${r('o')}"/><feMergeNode in="${input}"/></feMerge>`;
  }
}

/** The filter chain of the showcase's shape `index`: `stages` stages of kinds the index chooses, one after another. */
function filterChain(index: number, stages: number, next: () => number): string {
  let input = 'SourceGraphic';
  let chain = '';
  for (let stage = 0; stage < stages; stage += 1) {
    const output = `s${stage}`;
    chain += filterStage(index + stage * 3, input, output, index, next);
    input = output;
  }
  return chain;
}

/** A shape of the showcase, `index` choosing its kind. */
function shape(index: number, x: number, y: number, side: number, filter: string, next: () => number): string {
  const fill = hex([0, 0, 0].map(() => 40 + Math.floor(next() * 200)));
  const stroke = hex([0, 0, 0].map(() => Math.floor(next() * 100)));
  const common = `fill="${fill}" stroke="${stroke}" stroke-width="${fixed(1 + next() * 3)}" filter="url(#${filter})"`;
  const [cx, cy, r] = [x + side / 2, y + side / 2, side * 0.4];
  switch (index % 4) {
    case 0:
      return `<rect x="${fixed(x + 4)}" y="${fixed(y + 4)}" width="${fixed(side - 8)}" height="${fixed(side - 8)}" rx="${fixed(next() * 12)}" ${common}/>`;
    case 1:
      return `<circle cx="${fixed(cx)}" cy="${fixed(cy)}" r="${fixed(r)}" ${common}/>`;
    case 2: {
      const points = Array.from({ length: 7 }, (_, at) => {
        const angle = (at / 7) * 2 * Math.PI;
        const reach = r * (at % 2 ? 0.5 : 1);
        return `${fixed(cx + reach * Math.cos(angle))},${fixed(cy + reach * Math.sin(angle))}`;
      });
      return `<polygon points="${points.join(' ')}" ${common}/>`;
    }
    default:
      return `<text x="${fixed(x + 4)}" y="${fixed(cy + 8)}" font-family="sans-serif" font-weight="bold" font-size="${fixed(side / 3)}" ${common}>Fx${index}</text>`;
  }
}

/**
 * A showcase of filters (about 600 KB) below a band of `FILTERS_FILL`: a grid
 * of shapes, each with a filter chain of its own (blur, turbulence of a few
 * octaves, diffuse and specular lighting, displacement, morphology,
 * convolution, colour matrices), and a curve of many points behind each row,
 * as drawing programs save them. Drawn for a card it takes the drawing program
 * alone about a second of processor time.
 */
export function filtersSvg(): string {
  const [count, stages, curvePoints] = [690, 2, 180];
  const next = sequence(600);
  const columns = 30;
  const side = 60;
  const band = 400;
  const rows = Math.ceil(count / columns);
  const [width, height] = [columns * side, band + rows * side];
  const filters: string[] = [];
  const shapes: string[] = [];
  for (let row = 0; row < rows; row += 1) {
    const y = band + row * side;
    const points = Array.from({ length: curvePoints }, (_, at) => `${fixed((at / (curvePoints - 1)) * width)},${fixed(y + side / 2 + Math.sin(at / 5 + row) * side * 0.4)}`);
    shapes.push(`<polyline points="${points.join(' ')}" fill="none" stroke="#b0b0b0" stroke-width="1"/>`);
  }
  for (let index = 0; index < count; index += 1) {
    const id = `fx${index}`;
    filters.push(`<filter id="${id}" x="-50%" y="-50%" width="200%" height="200%" color-interpolation-filters="sRGB">${filterChain(index, stages, next)}</filter>`);
    shapes.push(shape(index, (index % columns) * side, band + Math.floor(index / columns) * side, side, id, next));
  }
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">\n` +
    `<defs>\n${filters.join('\n')}\n</defs>\n` +
    `<rect width="${width}" height="${height}" fill="#f4f4f0"/><rect width="${width}" height="${band}" fill="${hex(FILTERS_FILL)}"/>\n` +
    `${shapes.join('\n')}\n</svg>\n`
  );
}
