// The history window: the days and weeks of the phase log as bars, one day
// opened in full, the log exported or deleted.
import { modal, wrapTab } from "./focus.js";
import { duration, limitContextMenu } from "./format.js";
import { barLabel, drawChart } from "./history_chart.js";
import { showDay } from "./history_day.js";
import { addDays, daysBegun, period, unixSecs } from "./history_days.js";
import { periodFigures, screenSecs } from "./history_figures.js";
import { log, logFailure } from "./page_log.js";
import { dragByTitleBar } from "./title_bar.js";

const { invoke } = window.calmora;
const $ = (id) => document.getElementById(id);

const BEFORE = { week: "Against the week before", month: "Against the month before" };
const dayName = (date) => date.toLocaleDateString([], { weekday: "short", day: "numeric", month: "short" });
const longDay = (date) => date.toLocaleDateString([], { weekday: "long", day: "numeric", month: "long", year: "numeric" });

let shown = period("week", new Date());
let selected = null; // the index of the bar whose day is open

function periodLabel(p) {
  if (p.kind === "month") return p.start.toLocaleDateString([], { month: "long", year: "numeric" });
  const last = addDays(p.end, -1);
  const from = p.start.toLocaleDateString([], { day: "numeric", month: "short" });
  return `${from} – ${last.toLocaleDateString([], { day: "numeric", month: "short", year: "numeric" })}`;
}

function caption(p, start, index) {
  if (p.kind === "week") return start.toLocaleDateString([], { weekday: "short" });
  if (p.kind === "month") return index % 3 === 0 ? String(start.getDate()) : "";
  return index % 4 === 0 ? start.toLocaleDateString([], { day: "numeric", month: "short" }) : "";
}

// The period and the one before it in one ask: their bounds run on.
async function totalsOf(p) {
  const previous = p.previous();
  const bounds = [...previous.bounds.slice(0, -1), ...p.bounds].map(unixSecs);
  const totals = await invoke("get_history_totals", { bounds });
  const split = previous.bounds.length - 1;
  return { previous, before: totals.slice(0, split), now: totals.slice(split) };
}

function showFigures(p, { previous, before, now }) {
  const today = new Date();
  const figures = periodFigures(now, daysBegun(p, today), before, daysBegun(previous, today));
  $("fig-total").textContent = duration(figures.total);
  $("fig-average").textContent = duration(figures.average);
  // The log keeps 180 days: the half year before this one is mostly gone,
  // so the half year shows its busiest week instead of a change.
  if (p.kind === "halfYear") {
    $("fig-change-label").textContent = "Busiest week";
    $("fig-change").textContent = duration(Math.max(0, ...now.map(screenSecs)));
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

async function render() {
  const p = shown;
  $("period-label").textContent = periodLabel(p);
  for (const button of document.querySelectorAll(".kind")) {
    button.setAttribute("aria-pressed", String(button.dataset.kind === p.kind));
  }
  const totals = await totalsOf(p);
  if (p !== shown) return; // a newer period was asked for meanwhile
  showFigures(p, totals);
  // Drawn anew, the chart keeps the keyboard on its bar.
  const keyboardOnChart = document.activeElement?.closest?.("#chart") !== null;
  const groups = drawChart($("chart"), bars(p, totals.now), focusIndex(p), select);
  if (keyboardOnChart) groups[focusIndex(p)]?.focus();
  chartDrawn();
  if (selected !== null) await openDay(selected);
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
  showDay(document, longDay(start), answer, from, to);
}

function closeDay() {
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

function installHandlers() {
  limitContextMenu();
  wrapTab();
  dragByTitleBar(invoke);
  const hide = () => invoke("plugin:window|hide").catch(logFailure("hiding the history"));
  const deleting = deleteDialog();
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    if (deleting.isOpen()) deleting.close();
    else hide();
  });
  $("close-btn").addEventListener("click", hide);
  $("prev-btn").addEventListener("click", () => go(shown.previous()));
  $("next-btn").addEventListener("click", () => go(shown.next()));
  $("today-btn").addEventListener("click", () => go(period(shown.kind, new Date())));
  for (const button of document.querySelectorAll(".kind")) {
    button.addEventListener("click", () => go(period(button.dataset.kind, new Date())));
  }
  $("export-btn").addEventListener("click", exportLog);
  // Shown again after a while, the history shows what was logged meanwhile.
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") render().catch(logFailure("showing the history"));
  });
}

// Settles once the chart is drawn (or could not be): the program shows the
// window only then; the open day follows.
let chartDrawn;
export const drawn = new Promise((resolve) => (chartDrawn = resolve));

installHandlers();
selected = todayIndex(shown);
render().catch(logFailure("showing the history")).finally(chartDrawn);
