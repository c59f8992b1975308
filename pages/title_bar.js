// Title bars marked as drag regions move the window; a double click
// maximizes. Parts marked data-no-drag (button groups) are left out whole.
import { logFailure } from "./page_log.js";

export function dragByTitleBar(invoke, doc = document) {
  doc.addEventListener("mousedown", (event) => {
    const marked = event.target.closest?.("[data-drag-region], [data-no-drag]");
    if (!marked?.hasAttribute("data-drag-region") || event.button !== 0 || event.target.closest("button")) return;
    if (event.detail === 2) invoke("plugin:window|toggle_maximize").catch(logFailure("maximizing the window"));
    else invoke("plugin:window|start_dragging").catch(logFailure("moving the window"));
  });
}
