import { forwardRef, useImperativeHandle, useState } from 'react';
import { WireTooltip, wireTooltipPlacement, type WireTooltipEnds } from '../wires';

interface Shown {
  wireId: string;
  ends: WireTooltipEnds;
  outputOnLeft: boolean;
  x: number;
  y: number;
  width: number;
}

export interface WireTooltipHandle {
  /** Shows or moves the tooltip; which end is on the left is kept while the same wire stays hovered. */
  show(wireId: string, ends: WireTooltipEnds, outputOnLeft: () => boolean, at: { x: number; y: number; canvasWidth: number }): void;
  hide(): void;
}

/** Holds the hovered wire's tooltip, so pointer moves over wires re-render only this layer. */
export const WireTooltipLayer = forwardRef<WireTooltipHandle>(function WireTooltipLayer(_props, ref) {
  const [shown, setShown] = useState<Shown | undefined>(undefined);
  useImperativeHandle(
    ref,
    () => ({
      show: (wireId, ends, outputOnLeft, { x, y, canvasWidth }) =>
        setShown((current) => ({
          wireId,
          ends,
          outputOnLeft: current?.wireId === wireId ? current.outputOnLeft : outputOnLeft(),
          x,
          y,
          width: canvasWidth,
        })),
      hide: () => setShown((current) => (current ? undefined : current)),
    }),
    [],
  );
  if (!shown) return null;
  return <WireTooltip ends={shown.ends} outputOnLeft={shown.outputOnLeft} placement={wireTooltipPlacement(shown.x, shown.y, shown.width)} />;
});
