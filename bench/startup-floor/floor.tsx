// The floor of the desktop start-up benchmark: the editor's own start-up steps
// (language, schema policy, built-in definitions, telemetry, the interface
// root, the automation loop started on mount) with a root that draws only the
// start screen's frame instead of the editor. What the editor takes beyond
// this page is what its own interface costs.
import '../../web/src/i18n';
import '../../web/src/schemaPolicy';
import '../../web/src/model/systemDefinitions';
import { useLayoutEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { notReadyReply } from '../../web/src/app/controller/automationReplies';
import { startAutomationPolling } from '../../web/src/automation/polling';
import { startTelemetry } from '../../web/src/telemetry/startup';
import '../../web/src/app/app.css';

function Floor() {
  useLayoutEffect(() => startAutomationPolling(notReadyReply), []);
  return (
    <div className="editor">
      <header className="app-header">Kelvaris</header>
      <section className="stage" aria-label="No project open" />
    </div>
  );
}

try {
  startTelemetry();
} catch {
  // As in the editor: start without telemetry rather than not at all.
}
const root = createRoot(document.getElementById('root')!);
flushSync(() => root.render(<Floor />));
