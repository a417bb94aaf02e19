// The editor page as built from an earlier revision, for the browser
// benchmarks: scripts/bench.sh builds KELVARIS_BENCH_RECENT_BASELINE (a376ba4
// unless told) into build/bench-baseline-recent, its front end in src/web/dist.
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { serve, type Site } from '../web/tests/browser/harness';

const BASELINE_DIST = join(resolve(import.meta.dirname, '..'), 'build/bench-baseline-recent/src/web/dist');

/** Serves the earlier build's page, or says it is missing and answers undefined. */
export async function serveBaseline(): Promise<Site | undefined> {
  if (existsSync(join(BASELINE_DIST, 'index.html'))) return serve(BASELINE_DIST);
  console.log(`no earlier build in ${BASELINE_DIST}: scripts/bench.sh builds it; that column is left out`);
  return undefined;
}

/**
 * Serves this build's page from `dist` and the earlier build's beside it, runs
 * `body` with both and closes them; says so and runs nothing without a build.
 */
export async function withBuilds(dist: string, body: (candidate: Site, baseline: Site | undefined) => Promise<void>): Promise<void> {
  if (!existsSync(join(dist, 'index.html'))) {
    console.log('no web build: run the web build first; the benchmark is left out');
    return;
  }
  const candidate = await serve(dist);
  const baseline = await serveBaseline();
  try {
    await body(candidate, baseline);
  } finally {
    await candidate.close();
    await baseline?.close();
  }
}
