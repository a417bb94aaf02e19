#pragma once

// Placed in every page the host serves, before the page's own script: the
// desktop marker and the call function of the command bridge. Answers arrive as
// JSON, raw bytes (an ArrayBuffer) or an error text that rejects the promise.
inline constexpr const char* BRIDGE_SCRIPT = R"JS(
(() => {
  // Calls under way, but for requests to the web services, whose answers may
  // take long and are not needed for leaving: the host waits for the others.
  const pending = new Set();
  const invoke = (name, args = {}, options = undefined) => {
    const call = send(name, args, options);
    if (name !== 'service_request') {
      pending.add(call);
      const done = () => pending.delete(call);
      call.then(done, done);
    }
    return call;
  };
  // The page's say in a close: { asks(): boolean, confirm(): Promise<boolean> }.
  // Kept here, as the host object stays frozen; a later guard replaces it.
  let guard = null;
  const guardLeave = (value) => {
    guard = value || null;
  };
  // Asked by the host first, at once: whether the page wants a word before it goes.
  const leaveAsks = () => {
    try {
      return Boolean(guard && guard.asks());
    } catch {
      return false;
    }
  };
  // Awaited by the host without a limit while the page asks; only false keeps the window.
  const leaveConfirmed = async () => {
    try {
      return guard ? (await guard.confirm()) !== false : true;
    } catch {
      return true;
    }
  };
  // Run by the host when the window is closed: what the page does when it is
  // hidden for good, then the calls that work starts, and those their answers
  // start, until a turn passes with none under way. Only the host's limit
  // bounds it: a queue stored one call at a time takes a turn per call.
  let left = false;
  const leave = async () => {
    if (!left) {
      left = true;
      window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
    }
    for (;;) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (pending.size === 0) return;
      await Promise.allSettled([...pending]);
    }
  };
  const send = async (name, args, options) => {
    void options;
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const body = raw ? args : JSON.stringify(args ?? {});
    let response;
    try {
      response = await fetch('ipc://localhost/' + encodeURIComponent(name), { method: 'POST', body, cache: 'no-store' });
    } catch (error) {
      throw String(error && error.message ? error.message : error);
    }
    if (!response.ok) throw await response.text();
    const type = response.headers.get('Content-Type') || '';
    if (type.startsWith('application/octet-stream')) return await response.arrayBuffer();
    return JSON.parse(await response.text());
  };
  Object.defineProperty(window, '__KELVARIS_HOST__', {
    value: Object.freeze({ desktop: true, invoke, leave, guardLeave, leaveAsks, leaveConfirmed }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";
