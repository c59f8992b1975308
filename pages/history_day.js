// One day of the history: a 00:00–24:00 strip of its phases, and what the
// day held.
import { duration } from "./format.js";
import { dayFigures } from "./history_figures.js";

const timeOfDay = (secs) =>
  new Date(secs * 1000).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", hour12: false });

function drawStrip(strip, segments) {
  strip.replaceChildren(
    ...segments.map((segment) => {
      const block = strip.ownerDocument.createElement("div");
      block.className = `segment ${segment.phase}`;
      block.style.left = `${segment.from * 100}%`;
      block.style.width = `${(segment.to - segment.from) * 100}%`;
      return block;
    }),
  );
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
    ["First start – last end", `${timeOfDay(day.firstStart)} – ${timeOfDay(day.lastEnd)}`],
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
  doc.getElementById("day").hidden = false;
  doc.getElementById("day-hint").hidden = true;
}
