export {
  GUIDE_EPSILON,
  GUIDE_RADIUS,
  GUIDE_REFERENCE_LIMIT,
  SNAP_DISTANCE,
  SPACING_TOLERANCE,
  alignmentGuide,
  computeDragGuides,
  nearestReferences,
  snapAxis,
  spacingGuides,
  type AlignmentGuide,
  type DragGuides,
  type SnapCandidate,
  type SpacingGuide,
} from './geometry';
export { startGuideTracking, trackNodeChanges, type GuideStart, type GuideStep, type GuideTracking } from './tracking';
export { DragGuidesOverlay } from './DragGuidesOverlay';
