// A picture the drawer drew within its limits but could not hand back as
// pixels, shown as it is in a sandboxed frame that runs no script and has an
// opaque origin. The frame is made here rather than by React, since a drawing
// frame's ending takes it out of the page and puts it back (see liveFrames).
import { useCallback, useEffect, useMemo, useState, type Ref } from 'react';
import { liveDocument } from './liveDocument';
import { holdLiveFrame } from './liveFrames';
import type { LivePicture } from './types';
import './livePicture.css';

export interface LivePictureViewProps {
  /** Given the element that fills the card's room. */
  ref?: Ref<HTMLDivElement>;
  picture: LivePicture;
  title: string;
  'data-picture'?: string;
}

function assign<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === 'function') ref(value);
  else if (ref) ref.current = value;
}

export function LivePictureView({ ref, picture, title, 'data-picture': state }: LivePictureViewProps) {
  const [holder, setHolder] = useState<HTMLDivElement | null>(null);
  const setRefs = useCallback(
    (element: HTMLDivElement | null) => {
      setHolder(element);
      assign(ref, element);
    },
    [ref],
  );
  const html = useMemo(() => liveDocument(picture.live), [picture.live]);
  useEffect(() => {
    if (!holder) return;
    const frame = document.createElement('iframe');
    // No allow-scripts and no allow-same-origin: the picture can neither run
    // nor reach the page.
    frame.setAttribute('sandbox', '');
    frame.setAttribute('aria-hidden', 'true');
    frame.setAttribute('tabindex', '-1');
    frame.setAttribute('referrerpolicy', 'no-referrer');
    frame.className = 'live-picture-frame';
    frame.srcdoc = html;
    holder.append(frame);
    const release = holdLiveFrame(frame);
    return () => {
      release();
      frame.remove();
    };
  }, [holder, html]);
  return <div ref={setRefs} className="live-picture" role="img" aria-label={title} data-picture={state} />;
}
