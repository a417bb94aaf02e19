// The project's own colours beside the fixed palette.
import { COLOR_PATTERN, PALETTE, type ProjectDocument } from '../model/records';

const BUILT_IN = new Set<string>(PALETTE);

/**
 * Adds a colour in lower case. The same project when it is held already, is a
 * palette colour, or is no "#rrggbb" text (which the project file could not hold).
 */
export function addCustomColor(project: ProjectDocument, color: string): ProjectDocument {
  const lower = color.toLowerCase();
  if (!COLOR_PATTERN.test(lower) || BUILT_IN.has(lower) || project.customColors.includes(lower)) return project;
  return { ...project, customColors: [...project.customColors, lower] };
}

/** Removes a colour, whatever its case; the same project when it is not held. */
export function removeCustomColor(project: ProjectDocument, color: string): ProjectDocument {
  const lower = color.toLowerCase();
  if (!project.customColors.includes(lower)) return project;
  return { ...project, customColors: project.customColors.filter((held) => held !== lower) };
}
