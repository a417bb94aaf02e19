import { useCallback, useEffect, useState, type KeyboardEvent, type MouseEvent } from 'react';
import type { ElementAnchor } from '../../ui';

export interface AnchoredMenu {
  /** The open menu's anchor, or null while it is closed. */
  anchor: ElementAnchor | null;
  onTriggerClick(event: MouseEvent<HTMLElement>): void;
  onTriggerKeyDown(event: KeyboardEvent<HTMLElement>): void;
  close(): void;
}

/**
 * Open state of a header button's drop-down menu: a click toggles it, ArrowDown
 * or ArrowUp opens it from the keyboard (ArrowUp starting at the last item), and
 * it closes whenever `available` turns false.
 */
export function useAnchoredMenu(available: boolean): AnchoredMenu {
  const [anchor, setAnchor] = useState<ElementAnchor | null>(null);

  useEffect(() => {
    if (!available) setAnchor(null);
  }, [available]);

  const onTriggerClick = useCallback((event: MouseEvent<HTMLElement>) => {
    const trigger = event.currentTarget;
    setAnchor((current) => (current ? null : { trigger }));
  }, []);

  const onTriggerKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (anchor || !available || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
    event.preventDefault();
    event.stopPropagation();
    setAnchor({ trigger: event.currentTarget, focusLast: event.key === 'ArrowUp' });
  };

  const close = useCallback(() => setAnchor(null), []);

  return { anchor: available ? anchor : null, onTriggerClick, onTriggerKeyDown, close };
}
