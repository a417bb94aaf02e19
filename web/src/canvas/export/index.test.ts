import { expectTypeOf, it } from 'vitest';
import type { PngExporter } from '../../app/dialogs/pngExportForm';
import * as pipeline from '.';

it('serves as the export dialog’s exporter as it stands', () => {
  expectTypeOf(pipeline).toExtend<PngExporter<pipeline.CanvasSnapshot>>();
});
