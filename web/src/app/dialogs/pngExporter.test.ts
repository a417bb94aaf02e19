import { expectTypeOf, it } from 'vitest';
import type { PngExporter } from './pngExportForm';
import * as pipeline from '../../canvas/export';

it('serves as the export dialog’s exporter as it stands', () => {
  expectTypeOf(pipeline).toExtend<PngExporter<pipeline.CanvasSnapshot>>();
});
