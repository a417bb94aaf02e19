#pragma once

// Placed in every page the host serves, before the page's own script: the
// desktop marker and the call function of the command bridge. Answers arrive as
// JSON, raw bytes (an ArrayBuffer) or an error text that rejects the promise.
inline constexpr const char* BRIDGE_SCRIPT = R"JS(
(() => {
  const invoke = async (name, args = {}, options = undefined) => {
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
    value: Object.freeze({ desktop: true, invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();
)JS";
