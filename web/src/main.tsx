// Start-up, in a fixed order: language (applied when the i18n module loads),
// the schema policy, built-in definitions, desktop detection and the recorder,
// telemetry, the context-menu guard, the interface, and the start-up metric
// two frames later.
import './i18n';
import './schemaPolicy';
import './model/systemDefinitions';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { isDesktop } from './host';
import { telemetryRecorder } from './telemetry/recorder';
import { recordStartupMetric, startTelemetry } from './telemetry/startup';
import { App } from './app/App';
import { canvasPart, inspectorPart } from './app/editorParts';
import './app/app.css';

void telemetryRecorder;

try {
  startTelemetry();
} catch {
  // The editor starts without telemetry rather than not at all.
}

// Neither the web view's nor the browser's own menu ever opens; the editor's
// menus still get the event.
document.addEventListener('contextmenu', (event) => event.preventDefault(), { capture: true });

const root = createRoot(document.getElementById('root')!);
function start(): void {
  // Drawn at once rather than in a later task: the editor shows sooner.
  flushSync(() => root.render(<App />));
  requestAnimationFrame(() => {
    requestAnimationFrame(() => recordStartupMetric());
  });
}
// A browser opens a project at once: its canvas and properties panel load first.
if (isDesktop) start();
else Promise.all([canvasPart.preload(), inspectorPart.preload()]).then(start, start);
