import {
  ArrowDownToLine,
  ArrowUpRight,
  ArrowUpToLine,
  Box,
  Calculator,
  CircleDot,
  Database,
  Funnel,
  Image,
  Merge,
  MessageSquareText,
  Package,
  SlidersHorizontal,
  Table2,
  type LucideIcon,
} from 'lucide-react';
import type { NodeGlyph } from '../model/records';
import { accentStyle } from './accent';
import './widgets.css';

export const GLYPH_ICONS: Readonly<Record<NodeGlyph, LucideIcon>> = Object.freeze({
  box: Box,
  source: Database,
  sliders: SlidersHorizontal,
  filter: Funnel,
  merge: Merge,
  math: Calculator,
  output: ArrowUpRight,
  package: Package,
  inlet: ArrowDownToLine,
  outlet: ArrowUpToLine,
  comment: MessageSquareText,
  image: Image,
  table: Table2,
  dot: CircleDot,
});

export interface GlyphIconProps {
  glyph: NodeGlyph;
  color: string;
  size?: number;
}

export function GlyphIcon({ glyph, color, size = 16 }: GlyphIconProps) {
  // A glyph outside the vocabulary (a record built in memory) still draws something.
  const Icon = GLYPH_ICONS[glyph] ?? Box;
  return (
    <span className="node-glyph" style={accentStyle(color)} aria-hidden="true">
      <Icon size={size} strokeWidth={1.8} />
    </span>
  );
}
