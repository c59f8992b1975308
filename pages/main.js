// The main page: renders every snapshot, keeps today's totals and runs the
// start-up sequence that pushes the saved settings into the timer.
import { clock, duration, displayedPhase, limitContextMenu } from "./format.js";

const { invoke, listen, window: win, store, autostart } = window.calmora;
const SETTINGS = "settings.json";
const CIRCUMFERENCE = 2 * Math.PI * 110;

const $ = (id) => document.getElementById(id);
const ring = $("ring-progress");
let storeOpen = false;
let lastPhase = null;
let finishedScreenTime = 0;
let pinned = false;

ring.style.strokeDasharray = String(CIRCUMFERENCE);
ring.style.strokeDashoffset = "0";

function log(message) {
  console.log(message);
  invoke("log_line", { message }).catch(() => {});
}

async function setting(key, fallback) {
  const value = await store.get(SETTINGS, key);
  return value === null || value === undefined ? fallback : value;
}

function render(snap) {
  $("idle").textContent = `Idle ${clock(snap.idleSecs)}`;
  const phase = displayedPhase(snap);
  document.body.dataset.phase = phase;
  let live = 0;
  if (phase === "active") {
    const elapsed = snap.activeSecs - snap.remaining;
    $("phase").textContent = "Active";
    $("time").textContent = clock(elapsed);
    const progress = snap.activeSecs > 0 ? elapsed / snap.activeSecs : 0;
    ring.style.strokeDashoffset = String(CIRCUMFERENCE * (1 - progress));
    live = Math.max(0, elapsed);
  } else if (phase === "break") {
    $("phase").textContent = "Break";
    $("time").textContent = clock(snap.breakElapsed);
    ring.style.strokeDashoffset = "0";
  } else {
    $("phase").textContent = "Overtime";
    $("time").textContent = clock(snap.overtime);
    ring.style.strokeDashoffset = "0";
    live = snap.overtime;
  }
  $("widget-total-val").textContent = duration(finishedScreenTime + live);
  if (phase !== lastPhase) {
    lastPhase = phase;
    refreshStats();
  }
}

function localMidnightSecs() {
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  return Math.floor(midnight.getTime() / 1000);
}

async function refreshStats() {
  try {
    const stats = await invoke("get_stats", { since: localMidnightSecs() });
    finishedScreenTime = stats.activeSecs + stats.overtimeSecs;
    $("stat-total").textContent = duration(finishedScreenTime);
    $("stat-active").textContent = duration(stats.activeSecs);
    $("stat-overtime").textContent = duration(stats.overtimeSecs);
    $("stat-break").textContent = duration(stats.breakSecs);
    $("stat-sessions").textContent = String(stats.activeSessions);
  } catch {
    // keep the last totals
  }
}

async function pin(wanted, persist) {
  pinned = wanted;
  const button = $("pin-btn");
  button.classList.toggle("active", wanted);
  button.setAttribute("aria-pressed", String(wanted));
  await invoke("set_always_on_top", { enabled: wanted });
  if (persist && storeOpen) {
    await store.set(SETTINGS, "alwaysOnTop", wanted);
    await store.save(SETTINGS);
  }
}

function setWidgetView(enabled) {
  if (enabled) document.body.dataset.view = "widget";
  else delete document.body.dataset.view;
  invoke("set_widget_view", { enabled }).catch(() => {});
}

function installHandlers() {
  $("widget-btn").addEventListener("click", () => setWidgetView(true));
  $("restore-btn").addEventListener("click", () => setWidgetView(false));
  $("pin-btn").addEventListener("click", () => pin(!pinned, true).catch(() => {}));
  $("min-btn").addEventListener("click", () => win.minimize());
  $("close-btn").addEventListener("click", () => win.hide());
  for (const strip of document.querySelectorAll(".resizer")) {
    strip.addEventListener("mousedown", (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      win.startResizeDragging(strip.dataset.dir);
    });
  }
  document.addEventListener("keydown", (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "q") {
      event.preventDefault();
      invoke("quit_app");
    }
  });
}

async function guarded(step) {
  try {
    await step();
  } catch {
    // a guarded step never stops the start-up sequence
  }
}

async function startUp() {
  limitContextMenu();
  await store.load(SETTINGS);
  storeOpen = true;
  const activeMin = await setting("activeMin", 45);
  const idleSecs = await setting("idleSecs", 180);
  await invoke("set_active_duration", { activeMin });
  await invoke("set_idle_threshold", { idleSecs });
  render(await invoke("get_state"));
  await pin(await setting("alwaysOnTop", false), false);
  listen("tick", (event) => render(event.payload));

  await guarded(async () => {
    const version = await invoke("get_version");
    $("version").textContent = `v${version}`;
  });
  await guarded(async () => {
    if ((await store.get(SETTINGS, "autostartInitialized")) === true) return;
    await autostart.enable();
    await store.set(SETTINGS, "autostartInitialized", true);
    await store.save(SETTINGS);
  });
  await guarded(async () => {
    if ((await store.get(SETTINGS, "autostartMarkerSynced")) === true) return;
    if (await autostart.isEnabled()) {
      await autostart.disable();
      await autostart.enable();
    }
    await store.set(SETTINGS, "autostartMarkerSynced", true);
    await store.save(SETTINGS);
  });
  const startHidden = await setting("startInBackground", false);
  await guarded(async () => {
    if (startHidden !== true) return;
    log("start-in-background: on — hiding window on this (fresh) launch");
    await win.hide();
  });
}

installHandlers();
startUp();
