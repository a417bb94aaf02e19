// Canvas tabs, derived from the project on every drawing: the main canvas, the
// project's canvases, then the nested canvases the user opened. Closing a tab
// only hides it; the project is not touched.
import {
  MAIN_LOCATION,
  isLocationWithin,
  locationKey,
  locationTitle,
  packedNodeAt,
  type CanvasLocation,
} from './locations';
import type { ProjectDocument } from '../model/records';

export interface CanvasTab {
  location: CanvasLocation;
  title: string;
}

export interface TabSet {
  /** Every tab in tab order. */
  tabs: CanvasTab[];
  open: CanvasTab[];
  closed: CanvasTab[];
}

export const NO_TABS: TabSet = Object.freeze({ tabs: [], open: [], closed: [] }) as unknown as TabSet;

export function canvasTabs(
  project: ProjectDocument,
  hasProject: boolean,
  subgraphTabs: readonly CanvasLocation[],
  closedTabs: ReadonlySet<string>,
): TabSet {
  if (!hasProject) return NO_TABS;
  const tabs: CanvasTab[] = [{ location: MAIN_LOCATION, title: locationTitle(project, MAIN_LOCATION) ?? '' }];
  for (const canvas of project.canvases) tabs.push({ location: { canvasId: canvas.id, path: [] }, title: canvas.title });
  for (const location of subgraphTabs) {
    // A nested canvas whose packed node is gone is simply not listed.
    const title = locationTitle(project, location);
    if (title) tabs.push({ location, title });
  }
  const open: CanvasTab[] = [];
  const closed: CanvasTab[] = [];
  for (const tab of tabs) (closedTabs.has(locationKey(tab.location)) ? closed : open).push(tab);
  return { tabs, open, closed };
}

/** The same tabs in the same order with the same titles, though listed afresh. */
export function sameTabList(a: readonly CanvasTab[], b: readonly CanvasTab[]): boolean {
  return a === b || (a.length === b.length && a.every((tab, index) => tab.title === b[index].title && locationKey(tab.location) === locationKey(b[index].location)));
}

/** The stored location while an open tab has it, else the first open tab, else none. */
export function activeLocationOf(stored: CanvasLocation | null, open: readonly CanvasTab[]): CanvasLocation | null {
  if (stored) {
    const key = locationKey(stored);
    if (open.some((tab) => locationKey(tab.location) === key)) return stored;
  }
  return open[0]?.location ?? null;
}

export function parentLocation(location: CanvasLocation): CanvasLocation | undefined {
  if (location.path.length === 0) return undefined;
  const parent: CanvasLocation = { path: location.path.slice(0, -1) };
  if (location.canvasId !== undefined) parent.canvasId = location.canvasId;
  return parent;
}

export function nestedLocation(location: CanvasLocation, nodeId: string): CanvasLocation {
  const nested: CanvasLocation = { path: [...location.path, nodeId] };
  if (location.canvasId !== undefined) nested.canvasId = location.canvasId;
  return nested;
}

function openTabWithKey(open: readonly CanvasTab[], key: string): CanvasTab | undefined {
  return open.find((tab) => locationKey(tab.location) === key);
}

/**
 * The tab to activate when the given open tab closes: a nested canvas's parent
 * when that is open, else the neighbour after it, else the one before, else none.
 */
export function tabAfterClose(location: CanvasLocation, open: readonly CanvasTab[]): CanvasLocation | null {
  const parent = parentLocation(location);
  if (parent) {
    const tab = openTabWithKey(open, locationKey(parent));
    if (tab) return tab.location;
  }
  const key = locationKey(location);
  const index = open.findIndex((tab) => locationKey(tab.location) === key);
  if (index < 0) return open[0]?.location ?? null;
  return open[index + 1]?.location ?? open[index - 1]?.location ?? null;
}

/** Opened nested canvases after opening one more: stale and equal entries go, the new one comes last. */
export function withNestedTab(
  project: ProjectDocument,
  subgraphTabs: readonly CanvasLocation[],
  nested: CanvasLocation,
): CanvasLocation[] {
  const key = locationKey(nested);
  return [
    ...subgraphTabs.filter((location) => locationKey(location) !== key && packedNodeAt(project, location) !== undefined),
    nested,
  ];
}

export interface TabDeletion {
  /** Set when the active tab goes with the deletion: the tab to show next (null for none). */
  select?: CanvasLocation | null;
  subgraphTabs: CanvasLocation[];
  closedTabs: Set<string>;
}

/** What deleting a location from its tab menu does to the tabs. */
export function tabDeletion(
  set: TabSet,
  subgraphTabs: readonly CanvasLocation[],
  closedTabs: ReadonlySet<string>,
  active: CanvasLocation | null,
  location: CanvasLocation,
): TabDeletion {
  const gone = new Set(set.tabs.filter((tab) => isLocationWithin(tab.location, location)).map((tab) => locationKey(tab.location)));
  const result: TabDeletion = {
    subgraphTabs: subgraphTabs.filter((tab) => !isLocationWithin(tab, location)),
    closedTabs: new Set([...closedTabs].filter((key) => !gone.has(key))),
  };
  if (active && isLocationWithin(active, location)) {
    const remaining = set.open.filter((tab) => !isLocationWithin(tab.location, location));
    const parent = parentLocation(location);
    const parentTab = parent && openTabWithKey(remaining, locationKey(parent));
    result.select = (parentTab ?? remaining[0])?.location ?? null;
  }
  // The emptied main canvas is closed; undo restores its contents, not its tab.
  if (location.canvasId === undefined && location.path.length === 0) result.closedTabs.add(locationKey(MAIN_LOCATION));
  return result;
}
