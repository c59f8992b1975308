// Runs in an isolated script world of the program's own top-level pages only:
// it alone can reach the native bridge, and forwards the page's calls to it.
document.addEventListener("calmora:call", async (event) => {
  if (typeof event.detail !== "string") return;
  let id = null;
  try {
    id = JSON.parse(event.detail).id;
  } catch {
    return;
  }
  let reply;
  try {
    const value = await window.webkit.messageHandlers.calmora.postMessage(event.detail);
    reply = { id, ok: true, value };
  } catch (error) {
    reply = { id, ok: false, error: String(error && error.message !== undefined ? error.message : error) };
  }
  document.dispatchEvent(new CustomEvent("calmora:reply", { detail: JSON.stringify(reply) }));
});
