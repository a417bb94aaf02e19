// A page with telemetry pending when its window closes, for the desktop close
// test: seventeen features and three kinds of file operation used, which the
// client counts until the page is hidden and then stores one event at a time.
import { startTelemetry } from '../../../src/telemetry/startup';
import { telemetryRecorder } from '../../../src/telemetry/recorder';
import { TELEMETRY_FEATURES } from '../../../src/telemetry/vocabulary';

const USED_FEATURES = TELEMETRY_FEATURES.slice(0, 17);
const USED_OPERATIONS = ['project.open', 'project.save', 'project.delete'];

startTelemetry();
for (const feature of USED_FEATURES) telemetryRecorder.feature(feature);
for (const operation of USED_OPERATIONS) telemetryRecorder.operation(operation, 'success', 12);
const host = (window as { __KELVARIS_HOST__?: { invoke(name: string): Promise<unknown> } }).__KELVARIS_HOST__;
void host?.invoke('automation_ready');
