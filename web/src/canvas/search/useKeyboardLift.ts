import { useEffect, type RefObject } from 'react';
import { keyboardLift } from './searchView';

/**
 * Keeps the element above an on-screen keyboard: where the browser reports a
 * visual viewport, the element's CSS bottom is raised by as much as its
 * unlifted bottom would lie below the visible part, at most once per frame.
 */
export function useKeyboardLift(ref: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = ref.current;
    const visual = window.visualViewport;
    if (!element || !visual) return;
    let lift = 0;
    let frame = 0;
    const measure = () => {
      frame = 0;
      const unlifted = element.getBoundingClientRect().bottom + lift;
      const next = keyboardLift(unlifted, visual.offsetTop + visual.height);
      if (next === lift) return;
      lift = next;
      element.style.bottom = next > 0 ? `${next}px` : '';
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measure();
    visual.addEventListener('resize', schedule);
    visual.addEventListener('scroll', schedule);
    window.addEventListener('resize', schedule);
    window.addEventListener('scroll', schedule);
    return () => {
      cancelAnimationFrame(frame);
      visual.removeEventListener('resize', schedule);
      visual.removeEventListener('scroll', schedule);
      window.removeEventListener('resize', schedule);
      window.removeEventListener('scroll', schedule);
      element.style.bottom = '';
    };
  }, [ref]);
}
