// A page that never finishes leaving, for the desktop close test: it
// announces itself in the automation folder, then hangs when it is hidden.
// The window must close all the same, once the host has waited its limit.
const host = (window as { __KELVARIS_HOST__?: { invoke(name: string): Promise<unknown> } }).__KELVARIS_HOST__;
void host?.invoke('automation_ready');
window.addEventListener('pagehide', () => {
  for (;;) {
    // Hung.
  }
});
