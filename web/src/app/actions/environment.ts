// What the project actions reach outside the editor: the file functions, the
// recent list, the canvas capture, and the seams the library and cloud work fill.
import { captureCanvas, type CanvasSnapshot } from '../../canvas/export';
import { hurryDrawings } from '../../canvas/pictures/drawQueue';
import type { OpenedProjectFile, PickedProjectFile, ProjectFileTarget } from '../../files/projectFiles';
import {
  openLocalProject,
  openRecentLocalProject,
  saveLocalProject,
  saveLocalProjectAs,
} from '../../files/projectFilesTimed';
import { rememberRecentProject, type RecentProject } from '../../files/recentProjects';
import type { CloudProjectSummary, CloudSession } from '../../cloud';
import type { ProjectDocument } from '../../model/records';
import type { EditorCore } from '../controller/editorCore';

export interface ProjectFileAccess {
  openLocalProject(): Promise<PickedProjectFile>;
  openRecentLocalProject(path: string): Promise<OpenedProjectFile>;
  saveLocalProject(target: ProjectFileTarget, project: ProjectDocument): Promise<void>;
  saveLocalProjectAs(project: ProjectDocument): Promise<ProjectFileTarget | null>;
}

/** An opened project after its templates were checked against the local library. */
export interface ResolvedProject {
  project: ProjectDocument;
  /** Wires the template replacement removed; absent when nothing was replaced. */
  removedEdges?: number;
}

/** The cloud side of the actions. */
export interface CloudProjectAccess {
  /** Saves over the open cloud project; answers its new summary. */
  saveProject(session: CloudSession, project: ProjectDocument, cloudProject: CloudProjectSummary): Promise<CloudProjectSummary>;
  /** Opens a cloud project of the recent list and installs it. */
  openRecent(session: CloudSession, projectId: string): Promise<void>;
  /** Shows the cloud dialog in its open or save-as view. */
  openDialog(view: 'open' | 'save-as'): void;
}

export interface ProjectActionEnvironment {
  files: ProjectFileAccess;
  rememberRecent(entry: Omit<RecentProject, 'openedAt'>): void;
  captureCanvas(stage: HTMLElement): CanvasSnapshot | undefined;
  /**
   * Has the canvas draw every node (it normally draws the visible ones only),
   * the pictures of every card drawn before other drawings, and answers once
   * the nodes are shown, with the function that lets go of that; absent
   * captures what is drawn.
   */
  drawAllNodes?(): Promise<() => void>;
  /** The conflict prompt against the local library; null when the user cancels the opening. */
  resolveTemplateConflicts?(project: ProjectDocument): Promise<ResolvedProject | null>;
  cloud?: CloudProjectAccess;
}

const nextFrame = () => new Promise<void>((done) => requestAnimationFrame(() => done()));

/** The most frames to wait for newly drawn nodes to be measured and shown. */
export const DRAW_ALL_FRAME_LIMIT = 120;

/**
 * Resolves once the canvas has drawn what it was asked to and shows every
 * node it draws (a node stays hidden until it has been measured), or after
 * the frame limit, when the capture takes what is there.
 */
export async function settledNodes(stage: HTMLElement, limit = DRAW_ALL_FRAME_LIMIT): Promise<void> {
  // A commit and a measuring pass come first.
  await nextFrame();
  await nextFrame();
  for (let frame = 0; frame < limit; frame += 1) {
    const nodes = stage.querySelectorAll<HTMLElement>('.react-flow__node');
    if ([...nodes].every((node) => node.style.visibility !== 'hidden')) return;
    await nextFrame();
  }
}

/** More nodes than this to draw whole for a capture: the editor says it is preparing the export. */
export const PREPARE_NOTICE_NODES = 500;
export const PREPARING_EXPORT_MESSAGE = '正在准备导出…';

export function defaultEnvironment(core: EditorCore): ProjectActionEnvironment {
  let holds = 0;
  return {
    files: { openLocalProject, openRecentLocalProject, saveLocalProject, saveLocalProjectAs },
    rememberRecent: (entry) => rememberRecentProject(entry),
    captureCanvas: (stage) => captureCanvas(stage) ?? undefined,
    async drawAllNodes() {
      const stage = core.runtime.stage.current;
      // Drawing thousands of whole cards holds the page for a few seconds: the notice shows first.
      const notice = core.derived().graph.nodes.length > PREPARE_NOTICE_NODES ? { message: PREPARING_EXPORT_MESSAGE } : undefined;
      if (notice) {
        core.notify(notice);
        await nextFrame();
        await nextFrame();
      }
      // Held by each export until it lets go: one that ends must not undraw what another still needs.
      holds += 1;
      const hurried = hurryDrawings();
      core.set({ drawAllNodes: true });
      try {
        if (stage) await settledNodes(stage);
      } finally {
        // The capture follows at once, before the page paints again.
        if (notice && core.get().notification?.message === notice.message) core.notify(null);
      }
      let held = true;
      return () => {
        if (!held) return;
        held = false;
        hurried();
        holds -= 1;
        if (holds === 0) core.set({ drawAllNodes: false });
      };
    },
  };
}
