// The main page: renders every snapshot, keeps today's totals and runs the
// start-up sequence.
import { clock, duration, displayedPhase, limitContextMenu, pauseEndText, showText as show } from "./format.js";
import { wrapTab } from "./focus.js";
import { hideHistory, installHistory, showHistory } from "./history.js";
import { settingsFile } from "./settings_file.js";
import { log, logFailure } from "./page_log.js";
import { pauseControl } from "./pause.js";
import { forgetPointerOnVisibility } from "./pointer_away.js";
import { settingsOverlay } from "./settings_overlay.js";
import { dragByTitleBar } from "./title_bar.js";
import { updateCheck } from "./update_check.js";

const { invoke, listen } = window.calmora;
const $ = (id) => document.getElementById(id);
const ring = $("ring-progress");
const CIRCUMFERENCE = 2 * Math.PI * Number(ring.getAttribute("r"));
const file = settingsFile(invoke);
const settings = settingsOverlay({ file, invoke, log });
const update = updateCheck({ file, invoke, log });
const pause = pauseControl({ invoke, render: (snap) => render(snap), log });
let installedVersion = "";
let statsAsked = false; // a reading of today's totals is under way
let statsFailing = false; // said once, not at every tick
let pinned = false;
let ringOffset = null; // nothing drawn yet

ring.style.strokeDasharray = String(CIRCUMFERENCE);
ring.style.strokeDashoffset = "0";

// Without a working idle source the timer stands still, and says so.
function renderStopped() {
  document.body.dataset.phase = "stopped";
  show($("phase"), "Stopped");
  show($("time"), "--:--");
  show($("idle"), "No idle source — the timer is stopped");
  ring.classList.add("instant");
  ringOffset = CIRCUMFERENCE;
  ring.style.strokeDashoffset = String(CIRCUMFERENCE);
}

// After "+10 min" in the break window: until when the reminder waits.
function showPostponed(until) {
  const note = $("postpone-note");
  note.hidden = until == null;
  if (until != null) show(note, `Break postponed until ${pauseEndText(until)}`);
}

function render(snap) {
  pause.show(snap.pausedUntil);
  showPostponed(snap.postponedUntil);
  if (snap.halted) {
    renderStopped();
    return;
  }
  show($("idle"), `Idle ${clock(snap.idleSecs)}`);
  const phase = displayedPhase(snap);
  if (document.body.dataset.phase !== phase) document.body.dataset.phase = phase;
  let offset = 0;
  if (phase === "active") {
    const elapsed = snap.activeSecs - snap.remaining;
    show($("phase"), "Active");
    show($("time"), clock(elapsed));
    const progress = snap.activeSecs > 0 ? elapsed / snap.activeSecs : 0;
    offset = CIRCUMFERENCE * (1 - progress);
  } else if (phase === "break") {
    show($("phase"), "Break");
    show($("time"), clock(snap.breakElapsed));
  } else {
    show($("phase"), "Overtime");
    show($("time"), clock(snap.overtime));
  }
  if (offset !== ringOffset) {
    // A change of less than a pixel looks the same animated or not; drawing
    // it at once spares the 0.45 s of frames that would repaint the ring
    // every second of a long session. The first drawing, at a start or a
    // resume, shows the ring at its place at once.
    ring.classList.toggle("instant", ringOffset === null || Math.abs(offset - ringOffset) < 1);
    ringOffset = offset;
    ring.style.strokeDashoffset = String(offset);
  }
  refreshStats();
}

function localMidnightSecs() {
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  return Math.floor(midnight.getTime() / 1000);
}

// The core counts today's totals with the phase in progress, for the
// totals and the widget alike; a tick that comes while it is still asked
// for asks nothing more.
async function refreshStats() {
  if (statsAsked) return;
  statsAsked = true;
  try {
    const stats = await invoke("get_stats", { since: localMidnightSecs() });
    const screenTime = duration(stats.activeSecs + stats.overtimeSecs);
    show($("stat-total"), screenTime);
    show($("widget-total-val"), screenTime);
    show($("stat-active"), duration(stats.activeSecs));
    show($("stat-overtime"), duration(stats.overtimeSecs));
    show($("stat-break"), duration(stats.breakSecs));
    show($("stat-sessions"), String(stats.activeSessions));
    statsFailing = false;
  } catch (error) {
    // the last totals stay on the page
    if (!statsFailing) log(`reading today's totals failed — ${error}`);
    statsFailing = true;
  } finally {
    statsAsked = false;
  }
}

async function pin(wanted, persist) {
  pinned = wanted;
  const button = $("pin-btn");
  button.classList.toggle("active", wanted);
  button.setAttribute("aria-pressed", String(wanted));
  await invoke("set_always_on_top", { enabled: wanted });
  if (persist && file.isOpen) {
    await file.set("alwaysOnTop", wanted);
    await file.save();
  }
}

function setWidgetView(enabled) {
  if (enabled) document.body.dataset.view = "widget";
  else delete document.body.dataset.view;
  invoke("set_widget_view", { enabled }).catch(logFailure("switching the widget view"));
}

// The history takes the timer's place in the window, grown for it; coming
// back, the totals are read again (the history may have been deleted).
function setHistoryView(enabled) {
  invoke("set_history_view", { enabled }).catch(logFailure("switching to the history"));
  if (enabled) {
    showHistory().catch(logFailure("showing the history"));
  } else {
    hideHistory();
    refreshStats();
    $("history-btn").focus();
  }
}

function onKey(event) {
  if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "q") {
    event.preventDefault();
    invoke("quit_app").catch(logFailure("quitting"));
  } else if (event.key === "Escape" && pause.menuShown) {
    event.preventDefault();
    pause.closeMenu();
  } else if (event.key === "Escape" && settings.isShown) {
    event.preventDefault();
    settings.close();
  } else if (event.key === "Escape" && update.isShown) {
    event.preventDefault();
    update.hide();
  }
}

function installHandlers() {
  $("settings-btn").addEventListener("click", () => settings.open().catch(logFailure("opening the settings")));
  $("widget-btn").addEventListener("click", () => setWidgetView(true));
  $("history-btn").addEventListener("click", () => setHistoryView(true));
  $("restore-btn").addEventListener("click", () => setWidgetView(false));
  $("pin-btn").addEventListener("click", () => pin(!pinned, true).catch(logFailure("always on top")));
  $("min-btn").addEventListener("click", () =>
    invoke("plugin:window|minimize").catch(logFailure("minimizing the window")),
  );
  $("close-btn").addEventListener("click", () => invoke("plugin:window|hide").catch(logFailure("hiding the window")));
  for (const strip of document.querySelectorAll(".resizer")) {
    strip.addEventListener("mousedown", (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      invoke("plugin:window|start_resize_dragging", { direction: strip.dataset.dir }).catch(
        logFailure("resizing the window"),
      );
    });
  }
  document.addEventListener("keydown", onKey);
  // The tray menu's Settings: the core shows the window, then asks for the
  // overlay, over the timer's own view.
  listen("open_settings", () => {
    if (document.body.dataset.view === "history") setHistoryView(false);
    else if (document.body.dataset.view === "widget") setWidgetView(false);
    settings.open().catch(logFailure("opening the settings"));
  });
  // The bus's OpenHistory: the core shows the window, then asks for the history.
  listen("open_history", () => {
    if (document.body.dataset.view === "history") return;
    if (document.body.dataset.view === "widget") setWidgetView(false);
    setHistoryView(true);
  });
  installHistory(() => setHistoryView(false));
  wrapTab();
  dragByTitleBar(invoke);
  forgetPointerOnVisibility();
}

// A guarded step never stops the start-up sequence; its failure is logged.
async function guarded(what, step) {
  try {
    await step();
  } catch (error) {
    log(`start-up: ${what} failed — ${error}`);
  }
}

async function showVersion() {
  installedVersion = await invoke("get_version");
  $("version").textContent = `v${installedVersion}`;
}

async function startUp() {
  limitContextMenu();
  await file.open();
  render(await invoke("get_state"));
  pageDrawn();
  await pin(await file.flag("alwaysOnTop", false), false);
  listen("tick", (event) => render(event.payload));

  await guarded("showing the version", showVersion);
  await guarded("turning start on boot on", async () => {
    if ((await file.get("autostartInitialized")) === true) return;
    await invoke("plugin:autostart|enable");
    await file.set("autostartInitialized", true);
    await file.save();
  });
  await guarded("renewing the login entry", async () => {
    if ((await file.get("autostartMarkerSynced")) === true) return;
    if (await invoke("plugin:autostart|is_enabled")) {
      await invoke("plugin:autostart|disable");
      await invoke("plugin:autostart|enable");
    }
    await file.set("autostartMarkerSynced", true);
    await file.save();
  });
  await guarded("the update check", () => update.check(installedVersion));
}

// Loaded again while the program runs (its web process had ended, or its
// view was let go while every window was hidden), the page shows the
// program as it is now. Nothing of a program start runs again: the
// session's countdown, the login entry, the update check.
async function resume(params) {
  limitContextMenu();
  // The window kept its widget or history size; the page takes up that view again.
  const view = params.get("view");
  if (view === "widget") document.body.dataset.view = "widget";
  await file.open();
  render(await invoke("get_state"));
  if (view === "history") await guarded("showing the history", showHistory);
  pageDrawn();
  await pin(await file.flag("alwaysOnTop", false), false);
  listen("tick", (event) => render(event.payload));
  await guarded("showing the version", showVersion);
}

// Settles once the page shows the program's state, or its start has ended
// without: a window whose page loads again is shown only then.
let pageDrawn;
export const drawn = new Promise((resolve) => (pageDrawn = resolve));

const params = new URLSearchParams(window.location.search);
installHandlers();
// Settles when the start-up sequence has ended, true when it ran to the end;
// a failed step ends it and the page keeps what it has shown.
export const started = (params.has("resume") ? resume(params) : startUp()).then(
  () => true,
  (error) => {
    log(`start-up failed — ${error}`);
    return false;
  },
).finally(pageDrawn);
