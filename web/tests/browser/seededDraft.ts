// A project as the stored draft of a fresh browser profile, for the tests that
// need the editor to start with many nodes or with given pictures.
import type { BrowserContext } from 'playwright-core';
import { WORKSPACE_DRAFT_KEY } from '../../src/files/workspaceDraft';
import { createEmptyProject, createTaskNode, createWire, DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
import type { ImageMimeType, ImageReference } from '../../src/model/links';
import type { GraphNode, ProjectDocument, Wire } from '../../src/model/records';
import { serializeProject } from '../../src/model/write';

/** 600 nodes in rows of 25, each wired to the one before. */
export function chainedProject(name: string): ProjectDocument {
  const nodes: GraphNode[] = [];
  const edges: Wire[] = [];
  for (let i = 0; i < 600; i += 1) {
    const definition = { ...DEFAULT_CUSTOM_NODE, title: `Step ${i}`, inputs: [{ id: 'in', name: 'In', type: 'list' as const }], outputs: [{ id: 'out', name: 'Out', type: 'list' as const }] };
    nodes.push(createTaskNode(`n${i}`, definition, { x: (i % 25) * 280, y: Math.floor(i / 25) * 160 }));
    if (i > 0) edges.push(createWire(`w${i}`, `n${i - 1}`, 'out', `n${i}`, 'in'));
  }
  return { format: 'kelvaris', version: 1, name, nodes, edges, templates: [], libraryGroups: [], customColors: [], canvases: [] };
}

/** A picture held in the project. */
export const embedded = (name: string, mimeType: ImageMimeType, bytes: Uint8Array | string): ImageReference => ({ mode: 'embedded', name, mimeType, data: Buffer.from(bytes).toString('base64') });

/** A project of image nodes titled by `titles`, four to a row, all in view at zoom 0.5 beside the side panels. */
export function imageProject(images: [title: string, image: ImageReference][]): ProjectDocument {
  const nodes: GraphNode[] = images.map(([title, image], index) =>
    createTaskNode(`p${index}`, { ...DEFAULT_CUSTOM_NODE, title, kind: 'image', glyph: 'image', image, imageSize: { width: 220, height: 220 } }, { x: (index % 4) * 300, y: Math.floor(index / 4) * 300 }),
  );
  return { ...createEmptyProject(), name: 'Pictures', nodes, viewport: { x: 20, y: 20, zoom: 0.5 } };
}

/** Stores the project as the saved draft before the context's first page loads; later loads keep what the page stored. */
export async function seedDraft(context: BrowserContext, project: ProjectDocument): Promise<void> {
  await context.addInitScript(
    ([key, draft]) => {
      if (window.top === window && !sessionStorage.getItem('seeded')) {
        localStorage.setItem(key, draft);
        sessionStorage.setItem('seeded', '1');
      }
    },
    [WORKSPACE_DRAFT_KEY, JSON.stringify({ dirty: false, contents: serializeProject(project) })] as const,
  );
}
