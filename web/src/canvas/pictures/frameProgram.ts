// The program of the drawing frame. It runs in a sandboxed frame with an
// opaque origin, which Chromium puts in a renderer process of its own, so a
// picture that never finishes drawing stalls that process, not the page.
// The frame gets it as the text of `frameProgram`, so the function must use
// nothing but its own locals and the browser's globals.

/** Runs inside the frame: decodes on 'decode', draws at the pixel size the page asks on 'draw'. */
export function frameProgram(): void {
  let current: { id: number; image: HTMLImageElement; url: string } | null = null;
  const forget = () => {
    if (current) URL.revokeObjectURL(current.url);
    current = null;
  };
  const send = (message: object, transfer: Transferable[] = []) => window.parent.postMessage(message, '*', transfer);

  // An SVG that states neither width nor height has no size of its own; the
  // page then fits it to its box by the view box's ratio.
  const svgSizing = (bytes: ArrayBuffer) => {
    const root = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'image/svg+xml').documentElement;
    if (!(root instanceof SVGSVGElement)) return { sized: false, ratio: null };
    const stated = (length: SVGAnimatedLength, name: string) =>
      root.hasAttribute(name) && length.baseVal.unitType !== SVGLength.SVG_LENGTHTYPE_PERCENTAGE;
    const box = root.viewBox.baseVal;
    const ratio = box && box.width > 0 && box.height > 0 ? box.width / box.height : null;
    return { sized: stated(root.width, 'width') || stated(root.height, 'height'), ratio };
  };

  const decode = async (id: number, bytes: ArrayBuffer, type: string) => {
    forget();
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const image = new Image();
    image.src = url;
    current = { id, image, url };
    try {
      await image.decode();
      const svg = type.split(';')[0].trim().toLowerCase() === 'image/svg+xml';
      const sizing = svg ? svgSizing(bytes) : { sized: true, ratio: null };
      send({ kind: 'decoded', id, width: image.naturalWidth, height: image.naturalHeight, ...sizing });
    } catch {
      forget();
      send({ kind: 'failed', id, stage: 'decode' });
    }
  };

  const draw = async (id: number, width: number, height: number) => {
    const image = current?.id === id ? current.image : null;
    try {
      if (!image) throw new Error('nothing decoded');
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      if (!context) throw new Error('no 2d context');
      context.drawImage(image, 0, 0, width, height);
      const png = await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer();
      forget();
      send({ kind: 'drawn', id, png }, [png]);
    } catch {
      forget();
      send({ kind: 'failed', id, stage: 'draw' });
    }
  };

  window.addEventListener('message', (event) => {
    if (event.source !== window.parent) return;
    const message = event.data;
    if (message?.kind === 'decode') void decode(message.id, message.bytes, String(message.type));
    else if (message?.kind === 'draw') void draw(message.id, message.width, message.height);
  });
  send({ kind: 'ready' });
}

/** The frame's document: the program inline, so the frame needs no file of its own. */
export function frameDocument(): string {
  const script = `(${frameProgram.toString()})();`.replace(/<\/(script)/gi, '<\\/$1');
  return `<!doctype html><html><head><meta charset="utf-8"></head><body><script>${script}</script></body></html>`;
}
