// The room a card gives its picture: the content box of the picture's holder
// in CSS pixels, and how many bitmap pixels per CSS pixel the screen shows
// there (zoom and device pixels). Followed as the card is resized or zoomed.
import { useCallback, useEffect, useState } from 'react';
import { DEFAULT_PICTURE_SIZE } from '../pictures/fit';
import { wantedScale } from '../pictures/shown';
import type { PictureBox } from '../pictures/types';

export interface PictureRoom {
  box: PictureBox;
  scale: number;
}

/** Changes settle this long before the picture is measured again, so a drag or a wheel zoom draws once. */
const SETTLE_MS = 150;

function measured(holder: HTMLElement): PictureRoom {
  const style = getComputedStyle(holder);
  const width = Math.round(holder.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0));
  const height = Math.round(holder.clientHeight - (parseFloat(style.paddingTop) || 0) - (parseFloat(style.paddingBottom) || 0));
  // A holder not laid out (hidden, or no layout at all) draws at the size pictures take without one.
  const box = width > 0 && height > 0 ? { width, height } : DEFAULT_PICTURE_SIZE;
  const screen = holder.offsetWidth > 0 ? holder.getBoundingClientRect().width / holder.offsetWidth : 1;
  return { box, scale: wantedScale(screen * (window.devicePixelRatio || 1)) };
}

const same = (a: PictureRoom, b: PictureRoom) => a.box.width === b.box.width && a.box.height === b.box.height && a.scale === b.scale;

/**
 * The room, a ref for the element shown in it (its parent is the holder), and
 * whether the holder is in the canvas's view (true where that cannot be told).
 */
export function usePictureRoom(): [PictureRoom | undefined, (element: HTMLElement | null) => void, boolean] {
  const [holder, setHolder] = useState<HTMLElement | null>(null);
  const [room, setRoom] = useState<PictureRoom>();
  const [inView, setInView] = useState(true);
  const measure = useCallback((element: HTMLElement | null) => {
    if (element) setHolder(element.parentElement);
  }, []);
  useEffect(() => {
    if (!holder) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const update = () => {
      const next = measured(holder);
      setRoom((previous) => (previous && same(previous, next) ? previous : next));
    };
    const later = () => {
      clearTimeout(timer);
      timer = setTimeout(update, SETTLE_MS);
    };
    update();
    const resized = typeof ResizeObserver === 'function' ? new ResizeObserver(later) : undefined;
    resized?.observe(holder);
    // The canvas zooms by a transform on its viewport, which no size observer sees.
    const viewport = holder.closest('.react-flow__viewport');
    const zoomed = viewport && typeof MutationObserver === 'function' ? new MutationObserver(later) : undefined;
    if (viewport) zoomed?.observe(viewport, { attributes: true, attributeFilter: ['style', 'transform'] });
    return () => {
      clearTimeout(timer);
      resized?.disconnect();
      zoomed?.disconnect();
    };
  }, [holder]);
  useEffect(() => {
    if (!holder || typeof IntersectionObserver !== 'function') return;
    const seen = new IntersectionObserver((entries) => setInView(entries[entries.length - 1].isIntersecting), { root: holder.closest<HTMLElement>('.react-flow') });
    seen.observe(holder);
    return () => seen.disconnect();
  }, [holder]);
  return [room, measure, inView];
}
