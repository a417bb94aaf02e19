// The front end's import rules, read from the source files themselves:
// product code never imports a test or a test helper, and no file of src
// imports from a folder above its own in LAYERS (a test that checks a lower
// folder against a higher one lives in the higher one).
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

/**
 * The folders of src from the lowest to the highest. A file may import from
 * its own folder and from folders listed before it, never from one after it.
 * ENTRY stands for the files directly in src (main.tsx and what only it uses).
 */
const ENTRY = '(src)';
const LAYERS: readonly (readonly [folder: string, holds: string])[] = [
  ['host', 'the bridge to the desktop host, and local storage that never throws'],
  ['i18n', 'the interface dictionary and the language'],
  ['model', 'document records, readers, writers, built-ins'],
  ['editing', 'pure edit operations on graphs and projects'],
  ['ui', 'the shared widgets of every panel and dialog'],
  ['telemetry', 'event vocabulary, queues, the client and the recorder'],
  ['files', 'project files, the workspace draft, the sample project, recent projects'],
  ['cloud', 'the cloud service client'],
  ['library', 'library stores, catalog, controller and panel'],
  ['automation', 'the plan operations, the executor and the polling loop'],
  ['canvas', 'cards, wires, guides, the interactive canvas, PNG export'],
  ['app', 'the editor root, its controller, frame, panels and dialogs'],
  [ENTRY, 'the page entry'],
];

/** Tests end in .test.ts(x); helpers that only tests import end in .testing.ts(x). */
const TEST = /\.test\.tsx?$/;
const TEST_HELPER = /\.testing\.tsx?$/;

const SRC = resolve(import.meta.dirname, '../../src');

function sourceFiles(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !name.endsWith('.d.ts') ? [path] : [];
  });
}

/** The files of src a file imports, statically or dynamically. */
function importsOf(file: string): string[] {
  const { importedFiles } = ts.preProcessFile(readFileSync(file, 'utf8'), true, true);
  return importedFiles.flatMap(({ fileName }) => {
    if (!fileName.startsWith('.')) return [];
    const base = resolve(dirname(file), fileName);
    const found = ['', '.ts', '.tsx', '/index.ts', '/index.tsx'].map((end) => base + end).find((path) => existsSync(path) && statSync(path).isFile());
    return found ? [found] : [];
  });
}

function layerOf(file: string): string {
  const parts = relative(SRC, file).split(sep);
  return parts.length === 1 ? ENTRY : parts[0];
}

const name = (file: string) => relative(SRC, file).split(sep).join('/');
const isTestCode = (file: string) => TEST.test(file) || TEST_HELPER.test(file);

const files = sourceFiles(SRC);
const graph = new Map(files.map((file) => [file, importsOf(file).filter((target) => target.startsWith(SRC + sep))]));
const rank = new Map(LAYERS.map(([folder], index) => [folder, index]));

function upwardImports(): string[] {
  return files.flatMap((file) =>
    (graph.get(file) ?? [])
      .filter((target) => rank.get(layerOf(target))! > rank.get(layerOf(file))!)
      .map((target) => `${name(file)} -> ${name(target)}`),
  );
}

describe('imports in src', () => {
  it('reads imports of every kind, so the checks below see them all', () => {
    const sample = [
      "import { a } from './a';",
      "import type { B } from '../b';",
      "export { c } from './c';",
      "import './d.css';",
      "const e = () => import('./e');",
    ].join('\n');
    const found = ts.preProcessFile(sample, true, true).importedFiles.map(({ fileName }) => fileName);
    expect(found.sort()).toEqual(['../b', './a', './c', './d.css', './e']);
    expect(files.length).toBeGreaterThan(100);
    expect([...graph.values()].some((targets) => targets.length > 0)).toBe(true);
  });

  it('places every folder of src in the layer table', () => {
    const unplaced = [...new Set(files.map(layerOf))].filter((folder) => !rank.has(folder));
    expect(unplaced).toEqual([]);
  });

  it('keeps tests and test helpers out of product code', () => {
    const leaks = files
      .filter((file) => !isTestCode(file))
      .flatMap((file) => (graph.get(file) ?? []).filter(isTestCode).map((target) => `${name(file)} -> ${name(target)}`));
    expect(leaks).toEqual([]);
  });

  it('names every file that only tests use as a test helper', () => {
    // Whatever the page entry does not reach is test code, so a helper under a
    // product name shows up here.
    const reached = new Set<string>();
    const visit = (file: string) => {
      if (reached.has(file)) return;
      reached.add(file);
      for (const target of graph.get(file) ?? []) visit(target);
    };
    visit(join(SRC, 'main.tsx'));
    expect(files.filter((file) => !reached.has(file) && !isTestCode(file)).map(name)).toEqual([]);
  });

  it('never imports from a higher layer, in tests neither', () => {
    expect(upwardImports()).toEqual([]);
  });
});
