// The program of the drawing frame. It runs in a sandboxed frame with an
// opaque origin, which Chromium puts in a renderer process of its own, so a
// picture that never finishes drawing stalls that process, not the page.
// The frame gets it as the text of `frameProgram`, so the function must use
// nothing but its own locals and the browser's globals.

/** Runs inside the frame: decodes on 'decode' (bytes) or 'load' (a web address), draws at the pixel size the page asks on 'draw', and shows what it drew on 'show'. */
export function frameProgram(): void {
  let current: { id: number; image: HTMLImageElement; url?: string } | null = null;
  const forget = () => {
    if (current?.url) URL.revokeObjectURL(current.url);
    current = null;
  };
  const send = (message: object, transfer: Transferable[] = []) => window.parent.postMessage(message, '*', transfer);

  // The load event, not decode(): Chromium decodes for decode() through the
  // frame's compositor, which may never run again once the hidden frame is
  // known to be hidden, and the drawing decodes the picture anyway. A picture
  // the engine cannot read fires an error instead.
  const loaded = (image: HTMLImageElement, src: string) =>
    new Promise<void>((resolve, reject) => {
      image.onload = () => resolve();
      image.onerror = () => reject(new Error('not loaded'));
      image.src = src;
    });

  // An SVG that states neither width nor height has no size of its own; the
  // page then fits it to its box by the view box's ratio. One that holds HTML
  // is noted: see `decode`.
  const svgTraits = (bytes: ArrayBuffer) => {
    const root = new DOMParser().parseFromString(new TextDecoder().decode(bytes), 'image/svg+xml').documentElement;
    if (!(root instanceof SVGSVGElement)) return { sized: false, ratio: null, html: false };
    const stated = (length: SVGAnimatedLength, name: string) =>
      root.hasAttribute(name) && length.baseVal.unitType !== SVGLength.SVG_LENGTHTYPE_PERCENTAGE;
    const box = root.viewBox.baseVal;
    const ratio = box && box.width > 0 && box.height > 0 ? box.width / box.height : null;
    const html = root.getElementsByTagNameNS('http://www.w3.org/2000/svg', 'foreignObject').length > 0;
    return { sized: stated(root.width, 'width') || stated(root.height, 'height'), ratio, html };
  };

  const dataUrl = (blob: Blob) =>
    new Promise<string>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('not read')));
      reader.onerror = () => reject(new Error('not read'));
      reader.readAsDataURL(blob);
    });

  const decode = async (id: number, bytes: ArrayBuffer, type: string) => {
    forget();
    const image = new Image();
    const entry: { id: number; image: HTMLImageElement; url?: string } = { id, image };
    current = entry;
    try {
      const svg = type.split(';')[0].trim().toLowerCase() === 'image/svg+xml';
      const { html, ...sizing } = svg ? svgTraits(bytes) : { sized: true, ratio: null, html: false };
      const blob = new Blob([bytes], { type });
      // Chromium taints a canvas with an SVG that holds HTML when the SVG came
      // from a blob: URL, and not when it came from a data: URL; a data: URL
      // costs more to load, so only such an SVG takes one. The conversion is
      // the frame's work, inside the picture's time.
      if (html) await loaded(image, await dataUrl(blob));
      else {
        entry.url = URL.createObjectURL(blob);
        await loaded(image, entry.url);
      }
      send({ kind: 'decoded', id, width: image.naturalWidth, height: image.naturalHeight, ...sizing });
    } catch {
      forget();
      send({ kind: 'failed', id, stage: 'decode' });
    }
  };

  // A web picture is loaded as the page's own <img> would be, without a
  // referrer and without asking the server's leave: a server that keeps its
  // bytes from other sites still lets it show, on a canvas that is then tainted.
  // The engine decodes a bitmap's whole frame to draw it, so one that states
  // more than `maxPixels` is refused before it is drawn.
  const load = async (id: number, url: string, maxPixels: number) => {
    forget();
    const image = new Image();
    image.referrerPolicy = 'no-referrer';
    current = { id, image };
    try {
      await loaded(image, url);
      if (!(image.naturalWidth * image.naturalHeight <= maxPixels)) throw new Error('too many pixels');
      send({ kind: 'decoded', id, width: image.naturalWidth, height: image.naturalHeight, sized: true, ratio: null });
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
      // The engine lays out and paints the picture here, so a picture that
      // taints the canvas has still been drawn within the time it was given.
      context.drawImage(image, 0, 0, width, height);
      let blob: Blob;
      try {
        blob = await canvas.convertToBlob({ type: 'image/png' });
      } catch (error) {
        if (!(error instanceof DOMException && error.name === 'SecurityError')) throw error;
        // Kept: the page may have this frame show the picture as it is.
        send({ kind: 'tainted', id });
        return;
      }
      const png = await blob.arrayBuffer();
      forget();
      send({ kind: 'drawn', id, png }, [png]);
    } catch {
      forget();
      send({ kind: 'failed', id, stage: 'draw' });
    }
  };

  // A new process sets its SVG, text and PNG machinery up on its first picture
  // (several times an ordinary picture's cost on a busy machine): that is the
  // frame's start, bounded as such, not the first picture's time.
  const warmUp = async () => {
    const url = URL.createObjectURL(new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><text y="8">a</text></svg>'], { type: 'image/svg+xml' }));
    try {
      const image = new Image();
      await loaded(image, url);
      const canvas = new OffscreenCanvas(8, 8);
      canvas.getContext('2d')?.drawImage(image, 0, 0);
      await canvas.convertToBlob({ type: 'image/png' });
    } catch {
      // A frame that could not warm up still draws, only slower at first.
    } finally {
      URL.revokeObjectURL(url);
    }
  };

  // The frame becomes the picture's display: the image it loaded and drew,
  // never loaded again, laid out by the card's rules; it heeds nothing more.
  const show = (id: number) => {
    const image = current?.id === id ? current.image : null;
    if (!image) return;
    window.removeEventListener('message', heed);
    const style = document.createElement('style');
    style.textContent =
      ':root{color-scheme:normal}html,body{margin:0;width:100%;height:100%;overflow:hidden;background:transparent}' +
      'body{display:flex;align-items:center;justify-content:center}' +
      'img{display:block;max-width:100%;max-height:100%;object-fit:contain;border-radius:6px}';
    document.head.append(style);
    image.alt = '';
    document.body.replaceChildren(image);
  };

  const heed = (event: MessageEvent) => {
    if (event.source !== window.parent) return;
    const message = event.data;
    if (message?.kind === 'decode') void decode(message.id, message.bytes, String(message.type));
    else if (message?.kind === 'load') void load(message.id, String(message.url), Number(message.maxPixels));
    else if (message?.kind === 'draw') void draw(message.id, message.width, message.height);
    else if (message?.kind === 'show') show(message.id);
  };
  window.addEventListener('message', heed);
  void warmUp().then(() => send({ kind: 'ready' }));
}

/** The frame's document: the program inline, so the frame needs no file of its own. */
export function frameDocument(): string {
  const script = `(${frameProgram.toString()})();`.replace(/<\/(script)/gi, '<\\/$1');
  return `<!doctype html><html><head><meta charset="utf-8"><meta name="referrer" content="no-referrer"></head><body><script>${script}</script></body></html>`;
}
