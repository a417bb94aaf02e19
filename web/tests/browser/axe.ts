// axe-core run in a page against WCAG 2.1 A and AA, injected from node_modules
// so nothing is fetched.
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { settle } from './sampleViews';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const WCAG_21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

interface Violation {
  id: string;
  impact: string | null;
  nodes: { target: string[]; summary: string }[];
}

/** axe's violations on the page as it is drawn now, each with the elements that fail. */
async function violations(page: Page): Promise<Violation[]> {
  await settle(page);
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async (tags) => {
    const axe = (window as unknown as { axe: { run(context: Document, options: unknown): Promise<{ violations: unknown[] }> } }).axe;
    const result = await axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return (result.violations as { id: string; impact: string | null; nodes: { target: string[]; failureSummary: string }[] }[]).map((rule) => ({
      id: rule.id,
      impact: rule.impact,
      nodes: rule.nodes.map((node) => ({ target: node.target, summary: node.failureSummary })),
    }));
  }, WCAG_21_AA);
}

/** Fails with every violation found, naming the view and the elements. */
export async function expectNoViolations(page: Page, view: string): Promise<void> {
  const found = await violations(page);
  expect(found, `${view}: ${JSON.stringify(found, null, 1)}`).toEqual([]);
}
