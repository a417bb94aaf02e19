// A large project as the stored draft of a fresh browser profile, for the
// tests that need the editor to start with many nodes.
import type { BrowserContext } from 'playwright-core';
import { WORKSPACE_DRAFT_KEY } from '../../src/files/workspaceDraft';
import { createTaskNode, createWire, DEFAULT_CUSTOM_NODE } from '../../src/model/factories';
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
