import { afterEach, describe, expect, it, vi } from 'vitest';
import { inside, project, task, wire } from '../model/fixtures.testing';
import { installTelemetryClient, type RecorderClient } from '../telemetry/recorder';
import { projectScale, recordProjectScale, sizeBucketKib } from './projectScale';

afterEach(() => installTelemetryClient(undefined));

describe('project scale', () => {
  it('counts nodes and wires down through packed nodes and across canvases', () => {
    const deep = inside([], [], [task('deep-a'), task('deep-b')], [wire('dw', 'deep-a', 'o', 'deep-b', 'i')]);
    const packed = inside([], [], [task('inner', { subgraph: deep })]);
    const sample = project({
      nodes: [task('a', { subgraph: packed }), task('b')],
      edges: [wire('w', 'a', 'o', 'b', 'i')],
      canvases: [{ id: 'c', title: 'C', graph: { nodes: [task('c1')], edges: [] } }],
      templates: [{ ...task('t').data, id: 'template-t' }],
    });
    // Main 2 nodes + packed inside (2 boundaries + inner) + deep inside (2 boundaries + 2) + canvas 1.
    expect(projectScale(sample)).toEqual({ nodes: 2 + 3 + 4 + 1, edges: 2, canvases: 2, templates: 1 });
  });

  it.each([
    [0, 1],
    [1024, 1],
    [1025, 2],
    [2048, 2],
    [3000, 4],
    [10 * 1024 * 1024, 16384],
  ])('puts %d bytes in the %d KiB class', (bytes, bucket) => {
    expect(sizeBucketKib(bytes)).toBe(bucket);
  });

  it('records one performance sample, with the size class only when a size is known', () => {
    const record = vi.fn();
    installTelemetryClient({ record } as unknown as RecorderClient);
    recordProjectScale(project({ nodes: [task('a')] }), 5000);
    recordProjectScale(project());
    expect(record.mock.calls).toEqual([
      ['performance', { metric: 'project.scale', nodes: 1, edges: 0, canvases: 1, templates: 0, size_bucket_kib: 8, sample_rate: 1 }],
      ['performance', { metric: 'project.scale', nodes: 0, edges: 0, canvases: 1, templates: 0, sample_rate: 1 }],
    ]);
  });
});
