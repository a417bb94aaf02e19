// Start-up hooks of the telemetry subsystem. The upload client is not part of
// this version yet, so nothing is installed and the recorder drops every call.

export function startTelemetry(): void {}

export function recordStartupMetric(_durationMs: number): void {}
