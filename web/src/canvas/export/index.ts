// The PNG export pipeline. The module as a whole is what the export dialog takes
// as its `exporter`; nothing here loads the rasteriser until an export renders.
export { captureCanvas, type CanvasSnapshot, type CapturedNode, type ScrollOffset } from './capture';
export { prepareExportPictures } from './images';
export { renderCanvasPng, type RenderProgress } from './render';
export { savePngFile } from './save';
export {
  EXPORT_PADDING,
  PNG_DEFAULT_MARGIN,
  PNG_MAX_PIXELS,
  PNG_MAX_SIDE,
  planExportSize,
  type ExportBounds,
  type ExportSize,
} from './size';
