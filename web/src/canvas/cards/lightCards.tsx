// Light cards: below a zoom where a card's details cannot be read, the canvas
// paints a box with the title in place of the full card, into one bitmap with
// the wires (the light layer). The card itself stays in the page as an
// invisible target of the card's size: it marks its handle boxes, so wires
// and measurements stay exactly as they are, takes the pointer for clicks and
// drags, and holds the title's box for its tooltip and double-click.
import { createContext, useContext, useEffect, useLayoutEffect, useState, type ReactNode } from 'react';
import type { NodeHandle } from '@xyflow/react';
import type { Size } from '../../model/records';
import { accentStyle } from '../../ui/accent';
import { TITLE_LEFT, titleLine, type TitleFont } from '../light/titles';
import type { CardFill } from './cardFill';
import { installCardLook } from './cardLook';
import './cards.css';

// Whole cards and light ones alike read their look from the root's properties.
installCardLook();

export interface LightCards {
  /** True while the canvas draws light cards. */
  light: boolean;
  /** The font the cards' titles are drawn in. */
  font: TitleFont;
  /** Marks a card drawn whole among light ones, or no longer. */
  setWhole(id: string, whole: boolean): void;
  /** The canvas's turns for whole cards' content; absent, every card draws its content at once. */
  fill?: CardFill;
}

export const DEFAULT_TITLE_FONT: TitleFont = Object.freeze({ family: 'system-ui, sans-serif', size: 14 });

export const LightCardsContext = createContext<LightCards>({ light: false, font: DEFAULT_TITLE_FONT, setWhole: () => undefined });

export function useLightCards(): LightCards {
  return useContext(LightCardsContext);
}

/** Tells the light layer that card `id` is drawn whole while `whole` holds. */
export function useWholeCard(id: string, whole: boolean): void {
  const { setWhole } = useLightCards();
  useLayoutEffect(() => {
    if (!whole) return undefined;
    setWhole(id, true);
    return () => setWhole(id, false);
  }, [setWhole, id, whole]);
}

/**
 * Whether a whole card draws its content: at once, unless it mounts while the
 * view moves, when it waits for its turn. Once drawn, it stays drawn.
 */
export function useCardFilled(whole: boolean): boolean {
  const { fill } = useLightCards();
  const [filled, setFilled] = useState(() => !whole || !fill?.deferring());
  useEffect(() => {
    if (filled) return undefined;
    if (!fill) {
      setFilled(true);
      return undefined;
    }
    return fill.request(() => setFilled(true));
  }, [filled, fill]);
  // With no turns to wait for (the canvas draws every card, as for an export) a waiting card draws at once.
  return filled || !fill;
}

/**
 * Unstyled marks where the full card's handles sit, with the attributes the
 * library reads when it measures a node, so measuring a light card finds the
 * same handles as measuring the full one.
 */
function HandleMarks({ handles }: { handles: readonly NodeHandle[] }) {
  return handles.map((mark) => (
    <i
      key={`${mark.type}-${mark.id}`}
      className={`light-socket ${mark.type}`}
      data-handleid={mark.id}
      data-handlepos={mark.position}
      style={{ left: mark.x, top: mark.y, width: mark.width, height: mark.height }}
    />
  ));
}

export interface LightCardProps {
  className: string;
  color: string;
  size: Size;
  title?: string;
  font: TitleFont;
  handles: readonly NodeHandle[];
  /** A double-click on the title (to edit it in the full card). */
  onTitleDoubleClick?: () => void;
  /** Drawn as the full card's empty body while its content waits; else left to the light layer. */
  empty?: boolean;
  children?: ReactNode;
}

export function LightCard({ className, color, size, title, font, handles, onTitleDoubleClick, empty = false, children }: LightCardProps) {
  const line = title === undefined ? undefined : titleLine(title, size.width, font);
  return (
    <article className={`${className} ${empty ? 'filling-card' : 'light-card'}`} style={{ ...accentStyle(color), width: size.width, height: size.height }}>
      {line && (
        <span
          className="light-title"
          title={title}
          style={{ left: TITLE_LEFT, top: line.top, width: line.width, height: line.height }}
          onDoubleClick={(event) => {
            event.stopPropagation();
            onTitleDoubleClick?.();
          }}
        />
      )}
      <HandleMarks handles={handles} />
      {children}
    </article>
  );
}
