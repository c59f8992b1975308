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
      pending.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, cmd, args });
      document.dispatchEvent(new CustomEvent("calmora:call", { detail }));
    });
  }

  const plugin = (name, op, args) => invoke(`plugin:${name}|${op}`, args);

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
  window.calmora = Object.freeze({
    invoke,
    listen,
    window: Object.freeze({
      hide: () => plugin("window", "hide"),
      minimize: () => plugin("window", "minimize"),
      close: () => plugin("window", "close"),
      startDragging: () => plugin("window", "start_dragging"),
      startResizeDragging: (direction) => plugin("window", "start_resize_dragging", { direction }),
      toggleMaximize: () => plugin("window", "toggle_maximize"),
    }),
    store: Object.freeze({
      load: (name) => plugin("store", "load", { name }),
      get: (name, key) => plugin("store", "get", { name, key }),
      set: (name, key, value) => plugin("store", "set", { name, key, value }),
      save: (name) => plugin("store", "save", { name }),
    }),
    autostart: Object.freeze({
      enable: () => plugin("autostart", "enable"),
      disable: () => plugin("autostart", "disable"),
      isEnabled: () => plugin("autostart", "is_enabled"),
    }),
    opener: Object.freeze({
      openUrl: (url) => plugin("opener", "open_url", { url }),
    }),
  });

  // Title bars marked as drag regions move the window; a double click
  // maximizes. Parts marked data-no-drag (button groups) are left out whole.
  document.addEventListener("mousedown", (event) => {
    const marked = event.target.closest?.("[data-drag-region], [data-no-drag]");
    if (!marked?.hasAttribute("data-drag-region") || event.button !== 0 || event.target.closest("button")) return;
    if (event.detail === 2) window.calmora.window.toggleMaximize();
    else window.calmora.window.startDragging();
  });
})();
