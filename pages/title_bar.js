// Title bars marked as drag regions move the window once the pressed
// pointer moves a few pixels, and a double click maximizes: a drag begun at
// the press would hand the pointer to the window manager and swallow the
// second click. Parts marked data-no-drag (button groups) are left out whole.
import { logFailure } from "./page_log.js";

// As far as GTK lets a pointer wander before a press becomes a drag.
const DRAG_THRESHOLD_PX = 8;

function inDragRegion(event) {
  const marked = event.target.closest?.("[data-drag-region], [data-no-drag]");
  return marked?.hasAttribute("data-drag-region") && event.button === 0 && !event.target.closest("button");
}

export function dragByTitleBar(invoke, doc = document) {
  let pressedAt = null;
  doc.addEventListener("mousedown", (event) => {
    pressedAt = inDragRegion(event) && event.detail < 2 ? { x: event.screenX, y: event.screenY } : null;
  });
  doc.addEventListener("mousemove", (event) => {
    if (!pressedAt) return;
    if ((event.buttons & 1) === 0) {
      pressedAt = null;
      return;
    }
    if (Math.hypot(event.screenX - pressedAt.x, event.screenY - pressedAt.y) < DRAG_THRESHOLD_PX) return;
    pressedAt = null;
    invoke("plugin:window|start_dragging").catch(logFailure("moving the window"));
  });
  doc.addEventListener("mouseup", () => {
    pressedAt = null;
  });
  doc.addEventListener("dblclick", (event) => {
    if (inDragRegion(event)) invoke("plugin:window|toggle_maximize").catch(logFailure("maximizing the window"));
  });
}
