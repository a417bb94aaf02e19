import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type RefObject,
} from 'react';
import { enabledButtons, isMenuMoveKey, moveMenuFocus } from './menuFocus';
import { focusQuietly } from './placement';

export interface PopupMenuState {
  shown: boolean;
  dismiss: () => void;
  anchorProps: {
    ref: RefObject<HTMLDivElement | null>;
    onBlur: (event: FocusEvent<HTMLElement>) => void;
  };
  triggerProps: {
    ref: RefObject<HTMLButtonElement | null>;
    onClick: () => void;
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
    'aria-haspopup': 'menu';
    'aria-expanded': boolean;
    'aria-controls': string | undefined;
  };
  menuProps: {
    ref: RefObject<HTMLDivElement | null>;
    id: string;
    role: 'menu';
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => void;
  };
}

/** Open state, focus and dismissal of a toolbar popup menu whose trigger and menu share one wrapper. */
export function usePopupMenu(disabled = false, initialIndex = 0): PopupMenuState {
  const [open, setOpen] = useState(false);
  const shown = open && !disabled;
  const focusIndex = useRef(initialIndex);
  const anchorRef = useRef<HTMLDivElement | null>(null);
  const triggerRef = useRef<HTMLButtonElement | null>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const menuId = useId();

  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);

  useLayoutEffect(() => {
    if (!shown) return;
    const buttons = enabledButtons(menuRef.current);
    if (buttons.length === 0) return;
    const index = focusIndex.current < 0 ? buttons.length - 1 : Math.min(focusIndex.current, buttons.length - 1);
    buttons[index].focus();
  }, [shown]);

  useEffect(() => {
    if (!shown) return;
    const handlePointerDown = (event: PointerEvent) => {
      const target = event.target;
      if (target instanceof Node && anchorRef.current?.contains(target)) return;
      setOpen(false);
    };
    window.addEventListener('pointerdown', handlePointerDown, true);
    return () => window.removeEventListener('pointerdown', handlePointerDown, true);
  }, [shown]);

  const dismiss = useCallback(() => {
    setOpen(false);
    focusQuietly(triggerRef.current);
  }, []);

  const onBlur = (event: FocusEvent<HTMLElement>) => {
    const next = event.relatedTarget;
    if (shown && next instanceof Node && !anchorRef.current?.contains(next)) setOpen(false);
  };

  const onTriggerClick = () => {
    focusIndex.current = initialIndex;
    setOpen((value) => !value);
  };

  const onTriggerKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (shown || (event.key !== 'ArrowDown' && event.key !== 'ArrowUp')) return;
    event.preventDefault();
    event.stopPropagation();
    focusIndex.current = event.key === 'ArrowDown' ? 0 : -1;
    setOpen(true);
  };

  const onMenuKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      dismiss();
    } else if (event.key === 'Tab') {
      dismiss();
    } else if (isMenuMoveKey(event.key)) {
      event.preventDefault();
      event.stopPropagation();
      moveMenuFocus(menuRef.current, event.key);
    }
  };

  return {
    shown,
    dismiss,
    anchorProps: { ref: anchorRef, onBlur },
    triggerProps: {
      ref: triggerRef,
      onClick: onTriggerClick,
      onKeyDown: onTriggerKeyDown,
      'aria-haspopup': 'menu',
      'aria-expanded': shown,
      'aria-controls': shown ? menuId : undefined,
    },
    menuProps: { ref: menuRef, id: menuId, role: 'menu', onKeyDown: onMenuKeyDown },
  };
}
