// A web picture the page may not read, shown as it is in the sandboxed frame
// that drew it (see liveDisplay): the frame is moved into the card's room while
// the card shows it, and out of sight when it does not.
import { useCallback, useLayoutEffect, useState, type Ref } from 'react';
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
  // A layout effect, so the frame is moved out before React takes the holder
  // out of the page, which would end the frame.
  useLayoutEffect(() => {
    if (!holder) return;
    const display = picture.live;
    display.attach(holder);
    return () => void display.attach(null);
  }, [holder, picture.live]);
  return <div ref={setRefs} className="live-picture" role="img" aria-label={title} data-picture={state} />;
}
