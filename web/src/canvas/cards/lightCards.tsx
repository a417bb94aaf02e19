// Light cards: below a zoom where a card's details cannot be read, the canvas
// draws a box with the title in place of the full card. It keeps the card's
// size and colour and marks its handle boxes, so wires and measurements stay
// exactly as they are; ports, icons and controls are left out.
import { createContext, useContext, type ReactNode } from 'react';
import type { NodeHandle } from '@xyflow/react';
import type { Size } from '../../model/records';
import { accentStyle } from '../widgets/accent';
import './cards.css';

/** True while the canvas draws light cards. */
export const LightCardsContext = createContext(false);

export function useLightCards(): boolean {
  return useContext(LightCardsContext);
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
  handles: readonly NodeHandle[];
  /** A double-click on the title (to edit it in the full card). */
  onTitleDoubleClick?: () => void;
  children?: ReactNode;
}

export function LightCard({ className, color, size, title, handles, onTitleDoubleClick, children }: LightCardProps) {
  return (
    <article className={`${className} light-card`} style={{ ...accentStyle(color), width: size.width, height: size.height }}>
      {title !== undefined && (
        <header className="task-heading">
          <strong
            className="task-title"
            title={title}
            onDoubleClick={(event) => {
              event.stopPropagation();
              onTitleDoubleClick?.();
            }}
          >
            {title}
          </strong>
        </header>
      )}
      <HandleMarks handles={handles} />
      {children}
    </article>
  );
}
