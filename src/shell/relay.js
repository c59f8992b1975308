// Runs in an isolated script world of the program's own top-level pages only:
// it alone can reach the native bridge, and forwards the page's calls to it.
// Every call is answered: one it cannot read is refused under the id it
// carries, so that no promise waits for ever.
const ID_AT_START = /^\{"id":(\d+)[,}]/;

function callId(detail) {
  try {
    const id = JSON.parse(detail).id;
    return Number.isSafeInteger(id) ? id : null;
  } catch {
    const found = ID_AT_START.exec(detail);
    return found ? Number(found[1]) : null;
  }
}

function answer(reply) {
  document.dispatchEvent(new CustomEvent("calmora:reply", { detail: JSON.stringify(reply) }));
}

document.addEventListener("calmora:call", async (event) => {
  const detail = typeof event.detail === "string" ? event.detail : "";
  const id = callId(detail);
  if (id === null) {
    answer({ id, ok: false, error: "malformed bridge call" });
    return;
  }
  try {
    const value = await window.webkit.messageHandlers.calmora.postMessage(detail);
    answer({ id, ok: true, value });
  } catch (error) {
    answer({ id, ok: false, error: String(error && error.message !== undefined ? error.message : error) });
  }
});
