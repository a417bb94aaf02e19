// One hidden sandboxed frame that draws pictures, and the messages it sends.
// Removing the element ends the frame's work: Chromium ends a sandboxed
// frame's process once no other sandboxed frame of the page lives in it.
import { frameDocument } from './frameProgram';
import { BadReplyError } from './frameReplies';
import { HIDDEN_FRAME_STYLE, LiveDisplay, type KeptDisplay } from './liveDisplay';

export class PictureFrame {
  private readonly element: HTMLIFrameElement;
  private readonly started: Promise<void>;
  private markStarted!: () => void;
  private waiter: { resolve(data: unknown): void; reject(error: Error): void } | null = null;
  private spoiled: Error | null = null;
  private ended = false;

  constructor(private readonly parent: HTMLElement) {
    this.started = new Promise<void>((resolve) => (this.markStarted = resolve));
    const element = document.createElement('iframe');
    // Scripts only: without allow-same-origin the frame's origin is opaque and
    // it can reach neither the page nor its storage.
    element.setAttribute('sandbox', 'allow-scripts');
    element.setAttribute('aria-hidden', 'true');
    element.setAttribute('tabindex', '-1');
    element.title = 'picture drawing';
    element.style.cssText = HIDDEN_FRAME_STYLE;
    element.srcdoc = frameDocument();
    this.element = element;
    window.addEventListener('message', this.onMessage);
    parent.append(element);
  }

  /** Resolves once the frame's program runs. */
  ready(): Promise<void> {
    return this.started;
  }

  get usable(): boolean {
    return !this.ended && this.spoiled === null;
  }

  post(message: object, transfer: Transferable[] = []): void {
    const target = this.element.contentWindow;
    if (!target || this.ended) throw new Error('the picture frame is gone');
    target.postMessage(message, '*', transfer);
  }

  /** The frame's next message; only one may be awaited at a time. */
  reply(): Promise<unknown> {
    if (this.spoiled) return Promise.reject(this.spoiled);
    if (this.ended) return Promise.reject(new Error('the picture frame is gone'));
    return new Promise((resolve, reject) => (this.waiter = { resolve, reject }));
  }

  end(): void {
    if (this.ended) return;
    this.ended = true;
    window.removeEventListener('message', this.onMessage);
    this.element.remove();
    this.waiter?.reject(new Error('the picture frame is gone'));
    this.waiter = null;
  }

  /**
   * Has the frame show picture `id` as it drew it, and hands it over as that
   * picture's display: it draws nothing more, and ends when the display does.
   */
  keep(id: number, onEnd: (display: KeptDisplay) => void): KeptDisplay {
    this.post({ kind: 'show', id });
    this.ended = true;
    window.removeEventListener('message', this.onMessage);
    this.waiter?.reject(new Error('the picture frame is gone'));
    this.waiter = null;
    return new LiveDisplay(this.element, this.parent, onEnd);
  }

  private readonly onMessage = (event: MessageEvent): void => {
    // Only this frame's own window speaks for it; the page and other frames can post too.
    if (this.ended || event.source === null || event.source !== this.element.contentWindow) return;
    const data: unknown = event.data;
    const isReady = typeof data === 'object' && data !== null && (data as { kind?: unknown }).kind === 'ready';
    if (isReady) return this.markStarted();
    const waiter = this.waiter;
    this.waiter = null;
    if (waiter) waiter.resolve(data);
    // A message nobody asked for: the frame no longer follows the protocol.
    else this.spoiled ??= new BadReplyError('a message nobody asked for');
  };
}
