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
  // Run by the host when the window is closed: what the page does when it is
  // hidden for good, then the calls that work starts, and those their answers
  // start, until a turn passes with none under way (a few turns at most).
  let left = false;
  const leave = async () => {
    if (!left) {
      left = true;
      window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
    }
    for (let turn = 0; turn < 20; turn++) {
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
    value: Object.freeze({ desktop: true, invoke, leave }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";
