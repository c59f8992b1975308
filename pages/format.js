// Shared text formats of the pages.

// mm:ss with minutes never wrapped into hours: 6000 s reads 100:00.
export function clock(totalSecs) {
  const secs = Math.max(0, Math.floor(totalSecs));
  const minutes = String(Math.floor(secs / 60)).padStart(2, "0");
  return `${minutes}:${String(secs % 60).padStart(2, "0")}`;
}

// 1h 5m, 5m or 59s: seconds are dropped once there is a whole minute.
export function duration(totalSecs) {
  const secs = Math.round(totalSecs);
  const hours = Math.trunc(secs / 3600);
  const minutes = Math.trunc((secs % 3600) / 60);
  if (hours !== 0) return `${hours}h ${minutes}m`;
  if (minutes !== 0) return `${minutes}m`;
  return `${secs}s`;
}

export function displayedPhase(snap) {
  if (snap.phase === "active") return "active";
  return snap.onBreak ? "break" : "overtime";
}

// Right-clicks open the context menu only on text meant to be copied. With
// nothing selected there, the clock in it is selected, so that the menu
// offers to copy it.
export function limitContextMenu(doc = document) {
  doc.addEventListener("contextmenu", (event) => {
    const target = event.target;
    const allowed = target.closest?.("input, textarea, [contenteditable], .copyable");
    if (!allowed) {
      event.preventDefault();
      return;
    }
    const selection = doc.getSelection();
    if (!allowed.matches(".copyable") || !selection.isCollapsed) return;
    selection.selectAllChildren(allowed.querySelector(".clock") ?? allowed);
  });
}

// Writes an element's text only when it differs, so that a tick touches the
// page as little as it can. A selection in it (made to copy the clock) is
// made again over the new text rather than lost every second.
export function showText(element, text) {
  if (element.textContent === text) return;
  const selection = element.ownerDocument.getSelection();
  const selected = !selection.isCollapsed && selection.getRangeAt(0).intersectsNode(element);
  element.textContent = text;
  if (selected) selection.selectAllChildren(element);
}

const two = (n) => String(n).padStart(2, "0");

// A pause's end as a person reads it, in local time: "14:30", "tomorrow
// 05:00", or the date for anything further off.
export function pauseEndText(untilSecs, now = new Date()) {
  const end = new Date(untilSecs * 1000);
  const time = `${two(end.getHours())}:${two(end.getMinutes())}`;
  const day = (date) => Date.UTC(date.getFullYear(), date.getMonth(), date.getDate());
  const days = Math.round((day(end) - day(now)) / 86_400_000);
  if (days === 0) return time;
  if (days === 1) return `tomorrow ${time}`;
  return `${end.getFullYear()}-${two(end.getMonth() + 1)}-${two(end.getDate())} ${time}`;
}
