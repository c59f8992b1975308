// The history's bar chart, drawn as SVG from plain rectangles: a bar per
// span, its height the span's screen time, stacked active and overtime from
// the bottom (breaks are in its label and the day's strip). One bar at a
// time is in the Tab order; the arrow keys move between bars, Enter or
// Space selects one.
import { duration } from "./format.js";

const SVG = "http://www.w3.org/2000/svg";
const HEIGHT = 200;
const AXIS = 22; // room under the bars for their labels
const LEFT = 34; // room for the hour lines' labels
const STACK = ["active", "overtime"];

function element(doc, name, attributes = {}) {
  const made = doc.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, String(value));
  return made;
}

const secsOf = (totals, phase) => totals[`${phase}Secs`];
const barSecs = (totals) => STACK.reduce((sum, phase) => sum + Math.max(0, secsOf(totals, phase)), 0);

// Hour lines every 1, 2, 4, 6, 12 or 24 hours (a week's bars up to a week),
// at most five of them.
function hourStep(maxSecs) {
  const hours = maxSecs / 3600;
  return [1, 2, 4, 6, 12, 24, 48, 96, 168].find((step) => hours / step <= 5) ?? 168;
}

function drawGrid(svg, doc, width, scale, step) {
  for (let hours = step; hours * 3600 * scale <= HEIGHT - AXIS; hours += step) {
    const y = HEIGHT - AXIS - hours * 3600 * scale;
    svg.append(element(doc, "line", { class: "grid", x1: LEFT, x2: width, y1: y, y2: y }));
    const label = element(doc, "text", { class: "grid-label", x: LEFT - 6, y: y + 4 });
    label.textContent = `${hours}h`;
    svg.append(label);
  }
}

function drawBar(svg, doc, bar, x, width, scale) {
  const group = element(doc, "g", {
    class: bar.selected ? "bar selected" : "bar",
    role: "button",
    tabindex: -1,
    "aria-label": bar.label,
    "aria-pressed": String(bar.selected),
  });
  group.dataset.index = String(bar.index);
  group.append(element(doc, "rect", { class: "hit", x, y: 0, width, height: HEIGHT - AXIS }));
  let top = HEIGHT - AXIS;
  for (const phase of STACK) {
    const height = Math.max(0, secsOf(bar.totals, phase)) * scale;
    if (height <= 0) continue;
    top -= height;
    group.append(element(doc, "rect", { class: `stack ${phase}`, x, y: top, width, height }));
  }
  const caption = element(doc, "text", { class: "bar-label", x: x + width / 2, y: HEIGHT - 6 });
  caption.textContent = bar.caption;
  svg.append(group, caption);
  return group;
}

// What a bar says to a screen reader.
export function barLabel(name, totals) {
  const screen = secsOf(totals, "active") + secsOf(totals, "overtime");
  return `${name}: screen time ${duration(screen)}; active ${duration(totals.activeSecs)}, overtime ${duration(
    totals.overtimeSecs,
  )}, break ${duration(totals.breakSecs)}, ${totals.activeSessions} sessions`;
}

// Draws `bars` ({ index, totals, caption, label, selected }) into `svg`; `focusAt` is
// the bar in the Tab order. Answers the bars' elements.
export function drawChart(svg, bars, focusAt, onSelect) {
  const doc = svg.ownerDocument;
  const width = Math.max(svg.clientWidth || 0, 320);
  svg.replaceChildren();
  svg.setAttribute("viewBox", `0 0 ${width} ${HEIGHT}`);
  const most = Math.max(3600, ...bars.map((bar) => barSecs(bar.totals)));
  const scale = (HEIGHT - AXIS - 8) / most;
  drawGrid(svg, doc, width, scale, hourStep(most));
  const slot = (width - LEFT) / Math.max(bars.length, 1);
  const groups = bars.map((bar, i) =>
    drawBar(svg, doc, bar, LEFT + i * slot + slot * 0.15, slot * 0.7, scale),
  );
  const focusable = groups[Math.min(Math.max(focusAt, 0), groups.length - 1)];
  focusable?.setAttribute("tabindex", "0");
  for (const group of groups) {
    group.addEventListener("click", () => onSelect(Number(group.dataset.index)));
    group.addEventListener("keydown", (event) => moveOrSelect(event, groups, onSelect));
  }
  return groups;
}

function moveOrSelect(event, groups, onSelect) {
  const at = groups.indexOf(event.currentTarget);
  const to = { ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: groups.length - 1 }[event.key];
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    onSelect(Number(event.currentTarget.dataset.index));
  } else if (to !== undefined && groups[to]) {
    event.preventDefault();
    event.currentTarget.setAttribute("tabindex", "-1");
    groups[to].setAttribute("tabindex", "0");
    groups[to].focus();
  }
}
