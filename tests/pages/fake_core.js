// A page in a fresh jsdom document, with the real bridge script
// (calmora.js) and a fake core behind the relay: every call the page makes
// is recorded and answered the way the program answers it, as JSON.
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { vi } from "vitest";

const PAGES = new URL("../../pages/", import.meta.url);
export const readPage = (name) => readFileSync(new URL(name, PAGES), "utf8");

// The ring's radius as the main page draws it.
const RING_RADIUS = Number(/id="ring-progress"[^>]*\sr="(\d+)"/.exec(readPage("index.html"))[1]);
export const CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

export function snapshot(fields = {}) {
  return {
    phase: "active",
    remaining: 2700,
    idle: false,
    idleSecs: 0,
    idleThreshold: 180,
    activeSecs: 2700,
    overtime: 0,
    breakElapsed: 0,
    onBreak: false,
    halted: false,
    pausedUntil: null,
    postponedUntil: null,
    ...fields,
  };
}

// Sums of the rows that started in [from, to), as the core gives them.
function totalsOf(rows, from, to) {
  const totals = { activeSecs: 0, overtimeSecs: 0, breakSecs: 0, activeSessions: 0 };
  for (const row of rows.filter((r) => r.started >= from && r.started < to)) {
    totals[`${row.phase}Secs`] += row.duration;
    if (row.phase === "active") totals.activeSessions += 1;
  }
  return totals;
}

// Whole numbers the core reads as they are; anything else reads as the default.
const asCount = (value, fallback) => (Number.isSafeInteger(value) && value >= 0 ? value : fallback);
const asFlag = (value, fallback) => (typeof value === "boolean" ? value : fallback);

function fakeCore({ settings, loginEntry, failing, hanging, stats, history }) {
  const core = {
    calls: [],
    settings: { ...settings },
    // The timer's defaults, which the core alone keeps.
    timerDefaults: { activeMin: 45, idleSecs: 180, countHeld: true, holdBreaks: true, headsUp: true },
    saves: [],
    loginEntry,
    failing: { ...failing },
    hanging: [...hanging],
    hidden: false,
    stats,
    history: [...history],
    exportAnswer: null,
    pausedUntil: null,
    // What the core answers for each pause length, in Unix seconds.
    pauseEnds: { halfHour: 1_800_000_000, hour: 1_800_001_800, tomorrow: 1_800_050_000 },
    calledAs: (name) => core.calls.filter(([cmd]) => cmd === name),
    names: () => core.calls.map(([cmd]) => cmd),
    logged: () => core.calledAs("log_line").map(([, { message }]) => message),
  };
  core.handlers = {
    get_timer_settings: () => {
      const defaults = { ...core.timerDefaults };
      const stored = core.settings;
      return {
        values: {
          activeMin: asCount(stored.activeMin, defaults.activeMin),
          idleSecs: asCount(stored.idleSecs, defaults.idleSecs),
          countHeld: asFlag(stored.countHeld, defaults.countHeld),
          holdBreaks: asFlag(stored.holdBreaks, defaults.holdBreaks),
          headsUp: asFlag(stored.headsUp, defaults.headsUp),
        },
        defaults,
      };
    },
    pause_reminders: ({ length }) => {
      core.pausedUntil = core.pauseEnds[length];
      return snapshot({ pausedUntil: core.pausedUntil });
    },
    resume_reminders: () => {
      core.pausedUntil = null;
      return snapshot();
    },
    get_state: () => snapshot(),
    set_always_on_top: () => null,
    get_version: () => "1.0.2",
    get_stats: () => core.stats,
    set_widget_view: () => null,
    quit_app: () => null,
    set_history_view: () => null,
    get_history_totals: ({ bounds }) => bounds.slice(1).map((to, i) => totalsOf(core.history, bounds[i], to)),
    get_history_day: ({ from, to }) => ({
      phases: core.history.filter((row) => row.started >= from && row.started < to),
      events: [],
    }),
    export_history: () => core.exportAnswer,
    delete_history: () => {
      core.history = [];
      return null;
    },
    log_line: () => null,
    "plugin:store|load": ({ name }) => name,
    "plugin:store|get": ({ key }) => core.settings[key] ?? null,
    "plugin:store|set": ({ key, value }) => {
      core.settings[key] = value;
      return null;
    },
    "plugin:store|save": () => {
      core.saves.push(structuredClone(core.settings));
      return null;
    },
    "plugin:autostart|is_enabled": () => core.loginEntry,
    "plugin:autostart|enable": () => {
      core.loginEntry = true;
      return null;
    },
    "plugin:autostart|disable": () => {
      core.loginEntry = false;
      return null;
    },
    "plugin:window|hide": () => {
      core.hidden = true;
      return null;
    },
    "plugin:window|minimize": () => null,
    "plugin:window|start_dragging": () => null,
    "plugin:window|start_resize_dragging": () => null,
    "plugin:window|toggle_maximize": () => null,
    "plugin:window|close": () => null,
    "plugin:opener|open_url": () => null,
    snooze_overtime: () => null,
    dismiss_overtime: () => null,
  };
  return core;
}

function relay(dom, core) {
  const { document, CustomEvent } = dom.window;
  document.addEventListener("calmora:call", (event) => {
    const { id, cmd, args } = JSON.parse(event.detail);
    core.calls.push([cmd, args]);
    if (core.hanging.includes(cmd)) return; // never answered
    const answer = (reply) => document.dispatchEvent(new CustomEvent("calmora:reply", { detail: JSON.stringify(reply) }));
    Promise.resolve()
      .then(() => {
        if (core.failing[cmd]) throw new Error(core.failing[cmd]);
        return core.handlers[cmd](args);
      })
      .then(
        (value) => answer({ id, ok: true, value: value ?? null }),
        (error) => answer({ id, ok: false, error: error.message }),
      );
  });
}

// Lets every pending reply and the page's reactions to it run.
export async function settle() {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

// The pages' scripts, imported afresh for each page load.
const SCRIPTS = {
  "main.js": () => import("../../pages/main.js"),
  "alert.js": () => import("../../pages/alert.js"),
  "unsupported.js": () => import("../../pages/unsupported.js"),
};

export const loadMainPage = (options) => loadPage("index.html", "main.js", options);

// One of the program's pages, `html` with its module `script`, started as
// the program starts it; loaded when the module's promise `until` settles.
export async function loadPage(
  html,
  script,
  { settings = {}, loginEntry = false, failing = {}, hanging = [], stats, history = [], query, until = "started" } = {},
) {
  const url = query === undefined ? undefined : `calmora://app/${html}${query}`;
  const dom = new JSDOM(readPage(html), { runScripts: "outside-only", url });
  const core = fakeCore({
    settings,
    loginEntry,
    failing,
    hanging,
    history,
    stats: stats ?? { activeSecs: 0, overtimeSecs: 0, breakSecs: 0, activeSessions: 0 },
  });
  relay(dom, core);
  // jsdom lays nothing out: every element counts as drawn.
  dom.window.Element.prototype.getClientRects = () => [{}];
  // Nor does it draw: a canvas has no context.
  dom.window.HTMLCanvasElement.prototype.getContext = () => null;
  dom.window.eval(readPage("calmora.js"));
  dom.window.console.log = () => {};
  globalThis.window = dom.window;
  globalThis.document = dom.window.document;
  vi.resetModules();
  const page = await SCRIPTS[script]();
  const completed = await page[until];
  await settle();
  const doc = dom.window.document;
  return {
    dom,
    doc,
    core,
    completed,
    module: page,
    $: (id) => doc.getElementById(id),
    tick: async (fields) => {
      dom.window.__calmoraDeliver("tick", snapshot(fields));
      await settle();
    },
    key: async (init) => {
      const event = new dom.window.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
      doc.body.dispatchEvent(event);
      await settle();
      return event;
    },
    // A key pressed where the focus is, as a person presses it.
    press: async (key, init = {}) => {
      const target = doc.activeElement ?? doc.body;
      const event = new dom.window.KeyboardEvent("keydown", { bubbles: true, cancelable: true, key, ...init });
      target.dispatchEvent(event);
      await settle();
      return event;
    },
    click: async (id) => {
      doc.getElementById(id).dispatchEvent(new dom.window.MouseEvent("click", { bubbles: true }));
      await settle();
    },
  };
}
