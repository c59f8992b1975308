// The pages' side of the bridge to the program. Calls travel as DOM events to
// a relay that only the program's own pages get, and come back the same way.
(() => {
  "use strict";
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  document.addEventListener("calmora:reply", (event) => {
    if (typeof event.detail !== "string") return;
    const reply = JSON.parse(event.detail);
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  });

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      // Arguments JSON cannot carry (a BigInt, a cycle) reject the call here.
      const detail = JSON.stringify({ id, cmd, args });
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("calmora:call", { detail }));
    });
  }

  // The program delivers events by calling this function.
  function deliver(name, payload) {
    for (const handler of listeners.get(name) ?? []) handler({ event: name, payload });
  }

  function listen(name, handler) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(handler);
    return () => listeners.get(name).delete(handler);
  }

  Object.defineProperty(window, "__calmoraDeliver", { value: deliver });
  // Every call names what it calls in full, "plugin:window|hide" for
  // instance, so the pages can be held to what their window is granted.
  window.calmora = Object.freeze({ invoke, listen });
})();
