// One day of the history: a 00:00–24:00 strip of its phases, and what the
// day held.
import { duration } from "./format.js";
import { dayFigures } from "./history_figures.js";

const timeOfDay = (secs) =>
  new Date(secs * 1000).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", hour12: false });

// One canvas, not an element per phase: a busy day has thousands of them.
function drawStrip(strip, segments) {
  const doc = strip.ownerDocument;
  const canvas = strip.querySelector("canvas") ?? strip.appendChild(doc.createElement("canvas"));
  const scale = doc.defaultView.devicePixelRatio || 1;
  const width = Math.max(strip.clientWidth, 1) * scale;
  const height = Math.max(strip.clientHeight, 1) * scale;
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) return;
  const style = doc.defaultView.getComputedStyle(strip);
  for (const segment of segments) {
    context.fillStyle = style.getPropertyValue(`--${segment.phase}`) || "gray";
    context.fillRect(segment.from * width, 0, Math.max((segment.to - segment.from) * width, 1), height);
  }
}

function breakWindowText({ shown, postponed, dismissed, breaks }) {
  if (shown + dismissed + breaks === 0 && Object.values(postponed).every((n) => n === 0)) return "not shown";
  const later = [10, 20, 30, "other"]
    .filter((minutes) => postponed[minutes] > 0)
    .map((minutes) => `${postponed[minutes]}× ${minutes === "other" ? "other" : `${minutes} min`}`);
  const postponedText = later.length ? `postponed ${later.join(", ")}` : "never postponed";
  return `shown ${shown}×, ${postponedText}, dismissed ${dismissed}×, break taken ${breaks}×`;
}

// The summary's lines, in order.
export function summaryLines(day) {
  if (day.firstStart === null) return [["Nothing logged", "—"]];
  return [
    // A day that ran to its midnight ends at 24:00, not at the 00:00 it began with.
    ["First start – last end", `${timeOfDay(day.firstStart)} – ${day.lastEnd === day.dayEnd ? "24:00" : timeOfDay(day.lastEnd)}`],
    ["Screen time", duration(day.screen)],
    ["Sessions", String(day.sessions)],
    ["Breaks", `${day.breaks} · ${duration(day.breakSecs)}`],
    ["Longest stretch without a break", duration(day.longestStretch)],
    ["Break window", breakWindowText(day.breakWindow)],
  ];
}

// Shows the day of [from, to) (unix seconds) titled `title`, from its rows.
export function showDay(doc, title, answer, from, to) {
  const day = dayFigures(answer.phases, answer.events, from, to);
  doc.getElementById("day-title").textContent = title;
  // Shown first: a strip drawn while hidden has no width to draw in.
  doc.getElementById("day").hidden = false;
  doc.getElementById("day-hint").hidden = true;
  const strip = doc.getElementById("day-strip");
  drawStrip(strip, day.segments);
  strip.setAttribute("aria-label", `${title}: ${duration(day.screen)} of screen time`);
  doc.getElementById("day-summary").replaceChildren(
    ...summaryLines(day).flatMap(([term, value]) => {
      const dt = doc.createElement("dt");
      const dd = doc.createElement("dd");
      dt.textContent = term;
      dd.textContent = value;
      return [dt, dd];
    }),
  );
}
