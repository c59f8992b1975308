// The history, in the main window grown for it: the days and weeks of the
// phase log as bars, one day opened in full, the log exported or deleted.
import { modal } from "./focus.js";
import { duration } from "./format.js";
import { barLabel, drawChart } from "./history_chart.js";
import { showDay } from "./history_day.js";
import { addDays, daysBegun, period, unixSecs } from "./history_days.js";
import { periodFigures, screenSecs } from "./history_figures.js";
import { log, logFailure } from "./page_log.js";

const { invoke } = window.calmora;
const $ = (id) => document.getElementById(id);

const BEFORE = { week: "Against the week before", month: "Against the month before" };
const dayName = (date) => date.toLocaleDateString([], { weekday: "short", day: "numeric", month: "short" });
const longDay = (date) => date.toLocaleDateString([], { weekday: "long", day: "numeric", month: "long", year: "numeric" });

// The size the main window grows to for the history, and how long it may take.
const HISTORY_WIDTH = 760;
const HISTORY_HEIGHT = 680;
const GROWING_MS = 300;

let shown = period("week", new Date());
let selected = null; // the index of the bar whose day is open
// What the chart and the open day were last drawn from, to draw them again
// at a new width.
let chartDrawnFrom = null;
let dayDrawnFrom = null;

function periodLabel(p) {
  if (p.kind === "month") return p.start.toLocaleDateString([], { month: "long", year: "numeric" });
  const last = addDays(p.end, -1);
  const from = p.start.toLocaleDateString([], { day: "numeric", month: "short" });
  return `${from} – ${last.toLocaleDateString([], { day: "numeric", month: "short", year: "numeric" })}`;
}

function caption(p, start, index) {
  if (p.kind === "week") return start.toLocaleDateString([], { weekday: "short" });
  if (p.kind === "month") {
    return index % 3 === 0 ? `${start.toLocaleDateString([], { weekday: "short" })} ${start.getDate()}` : "";
  }
  return index % 4 === 0 ? start.toLocaleDateString([], { day: "numeric", month: "short" }) : "";
}

// The period and the one before it in one ask: their bounds run on.
async function totalsOf(p) {
  const previous = p.previous();
  const bounds = [...previous.bounds.slice(0, -1), ...p.bounds].map(unixSecs);
  const totals = await invoke("get_history_totals", { bounds });
  const split = previous.bounds.length - 1;
  return { before: totals.slice(0, split), now: totals.slice(split) };
}

// The days begun so far against the same days of the period before: this
// week's Monday to Thursday against last week's, not against all of it.
function showFigures(p, { before, now }) {
  const days = daysBegun(p, new Date());
  const sameDays = before.slice(0, days);
  const figures = periodFigures(now, days, sameDays, sameDays.length);
  $("fig-total").textContent = duration(figures.total);
  $("fig-average").textContent = duration(figures.average);
  $("fig-breaks").textContent = duration(figures.breaks);
  // The log keeps 180 days: the half year before this one is mostly gone,
  // so the half year shows its busiest week, and which, instead of a change.
  if (p.kind === "halfYear") {
    const screen = now.map(screenSecs);
    const busiest = screen.indexOf(Math.max(...screen));
    $("fig-change-label").textContent =
      busiest >= 0 && screen[busiest] > 0 ? `Busiest: week of ${dayName(p.bounds[busiest])}` : "Busiest week";
    $("fig-change").textContent = duration(Math.max(0, ...screen));
    return;
  }
  $("fig-change-label").textContent = BEFORE[p.kind];
  $("fig-change").textContent =
    figures.change === null ? "–" : `${figures.change >= 0 ? "+" : "−"}${Math.round(Math.abs(figures.change) * 100)}%`;
}

function bars(p, totals) {
  return totals.map((day, index) => {
    const start = p.bounds[index];
    const name = p.kind === "halfYear" ? `Week of ${dayName(start)}` : dayName(start);
    return { index, totals: day, caption: caption(p, start, index), label: barLabel(name, day), selected: index === selected };
  });
}

// The bar holding today, if the period holds it.
function todayIndex(p) {
  const now = new Date();
  const today = p.bounds.findIndex((start, i) => i + 1 < p.bounds.length && start <= now && now < p.bounds[i + 1]);
  return today >= 0 ? today : null;
}

// The bar in the Tab order: the open day's, else today's, else the last.
function focusIndex(p) {
  return selected ?? todayIndex(p) ?? p.bounds.length - 2;
}

// The period's figures and chart, from its totals asked for already if
// given; false when a newer period was asked for meanwhile.
async function drawPeriod(asked = totalsOf(shown)) {
  const p = shown;
  $("period-label").textContent = periodLabel(p);
  for (const button of document.querySelectorAll(".kind")) {
    button.setAttribute("aria-pressed", String(button.dataset.kind === p.kind));
  }
  const totals = await asked;
  if (p !== shown) return false;
  showFigures(p, totals);
  chartDrawnFrom = { p, now: totals.now };
  paintChart();
  return true;
}

// Drawn anew, the chart keeps the keyboard on its bar.
function paintChart() {
  const { p, now } = chartDrawnFrom;
  const keyboardOnChart = document.activeElement?.closest?.("#chart") !== null;
  const groups = drawChart($("chart"), bars(p, now), focusIndex(p), select);
  if (keyboardOnChart) groups[focusIndex(p)]?.focus();
}

async function render() {
  if ((await drawPeriod()) && selected !== null) await openDay(selected);
}

// A day's bar opens the day; a week's bar (of the half year) opens the week.
async function select(index) {
  if (shown.kind === "halfYear") {
    shown = period("week", shown.bounds[index]);
    selected = todayIndex(shown);
    closeDay();
    await render();
    return;
  }
  selected = index;
  await render();
}

async function openDay(index) {
  const start = shown.bounds[index];
  const from = unixSecs(start);
  const to = unixSecs(shown.bounds[index + 1]);
  const answer = await invoke("get_history_day", { from, to });
  dayDrawnFrom = [longDay(start), answer, from, to];
  showDay(document, ...dayDrawnFrom);
}

function closeDay() {
  dayDrawnFrom = null;
  $("day").hidden = true;
  $("day-hint").hidden = false;
}

// A week or a month opens on today when it holds today.
function go(next) {
  shown = next;
  selected = next.kind === "halfYear" ? null : todayIndex(next);
  closeDay();
  render().catch(logFailure("showing the history"));
}

async function exportLog() {
  $("foot-status").textContent = "";
  try {
    const saved = await invoke("export_history");
    if (saved !== null) $("foot-status").textContent = `Saved to ${saved}`;
  } catch (error) {
    $("foot-status").textContent = `Export failed: ${error}`;
    log(`exporting the history failed — ${error}`);
  }
}

function deleteDialog() {
  const overlay = $("delete-overlay");
  const dialog = modal(overlay);
  const close = () => {
    overlay.hidden = true;
    dialog.closed();
  };
  $("delete-btn").addEventListener("click", () => {
    overlay.hidden = false;
    dialog.opened();
  });
  $("delete-cancel").addEventListener("click", close);
  overlay.querySelector(".overlay-backdrop").addEventListener("click", close);
  $("delete-confirm").addEventListener("click", async () => {
    close();
    try {
      await invoke("delete_history");
      $("foot-status").textContent = "History deleted";
      go(shown);
    } catch (error) {
      $("foot-status").textContent = `Deleting failed: ${error}`;
      log(`deleting the history failed — ${error}`);
    }
  });
  return { isOpen: () => !overlay.hidden, close };
}

const isShown = () => document.body.dataset.view === "history";

// Drawn for the window's width, the chart and the day's strip are drawn
// again when the window is resized.
function redrawOnResize() {
  let pending = false;
  window.addEventListener("resize", () => {
    if (!isShown() || pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      if (chartDrawnFrom?.p === shown) paintChart();
      if (dayDrawnFrom) showDay(document, ...dayDrawnFrom);
    });
  });
}

// The main window grows for the history: settles once it has (or has
// been refused by the desktop, as a tiling one may), so that the chart is
// first drawn at its width.
function roomForHistory() {
  if (window.innerWidth >= HISTORY_WIDTH && window.innerHeight >= HISTORY_HEIGHT) return Promise.resolve();
  return new Promise((resolve) => {
    window.addEventListener("resize", resolve, { once: true });
    setTimeout(resolve, GROWING_MS);
  });
}

// Wires the history's controls once; `leave` goes back to the timer.
export function installHistory(leave) {
  const deleting = deleteDialog();
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || !isShown()) return;
    event.preventDefault();
    if (deleting.isOpen()) deleting.close();
    else leave();
  });
  $("history-close").addEventListener("click", leave);
  $("prev-btn").addEventListener("click", () => go(shown.previous()));
  $("next-btn").addEventListener("click", () => go(shown.next()));
  $("today-btn").addEventListener("click", () => go(period(shown.kind, new Date())));
  for (const button of document.querySelectorAll(".kind")) {
    button.addEventListener("click", () => go(period(button.dataset.kind, new Date())));
  }
  $("export-btn").addEventListener("click", exportLog);
  redrawOnResize();
  // Shown again after a while, the history shows what was logged meanwhile.
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible" && isShown()) render().catch(logFailure("showing the history"));
  });
}

// Shows the period last chosen as it stands today, today's day open, with
// the keyboard on the chart. Settles once the chart is drawn; the day follows.
export async function showHistory() {
  document.body.dataset.view = "history";
  $("history-view").hidden = false;
  shown = period(shown.kind, new Date());
  selected = shown.kind === "halfYear" ? null : todayIndex(shown);
  closeDay();
  $("foot-status").textContent = "";
  const asked = totalsOf(shown); // while the window grows
  await roomForHistory();
  if (!(await drawPeriod(asked))) return;
  document.querySelector("#chart [tabindex='0']")?.focus();
  if (selected !== null) openDay(selected).catch(logFailure("showing the history"));
}

// Gives the window back to the timer.
export function hideHistory() {
  delete document.body.dataset.view;
  $("history-view").hidden = true;
}
