import { describe, expect, test } from "vitest";
import { CIRCUMFERENCE, loadMainPage, settle } from "./fake_core.js";

// The keys the page has read from the settings file, in order.
const keysRead = (page) => page.core.calledAs("plugin:store|get").map(([, { key }]) => key);

describe("start-up", () => {
  test("opens the file, renders, pins, subscribes, then runs the guarded steps in order", async () => {
    const page = await loadMainPage({ settings: { activeMin: 25, idleSecs: 300, alwaysOnTop: true } });
    expect(page.completed).toBe(true);
    expect(page.core.names()).toEqual([
      "plugin:store|load",
      "get_state",
      "get_stats",
      "plugin:store|get",
      "set_always_on_top",
      "get_version",
      "plugin:store|get",
      "plugin:autostart|enable",
      "plugin:store|set",
      "plugin:store|save",
      "plugin:store|get",
      "plugin:autostart|is_enabled",
      "plugin:autostart|disable",
      "plugin:autostart|enable",
      "plugin:store|set",
      "plugin:store|save",
      // the update check
      "plugin:store|get",
      "plugin:store|get",
      "plugin:store|set",
      "plugin:store|save",
      "log_line",
    ]);
    expect(keysRead(page)).toEqual([
      "alwaysOnTop",
      "autostartInitialized",
      "autostartMarkerSynced",
      "telemetryEnabled",
      "hasLaunchedBefore",
    ]);
    expect(page.$("version").textContent).toBe("v1.0.2");
    expect(page.$("pin-btn").classList.contains("active")).toBe(true);
    expect(page.$("pin-btn").getAttribute("aria-pressed")).toBe("true");
    expect(page.core.settings).toMatchObject({ autostartInitialized: true, autostartMarkerSynced: true });
  });

  test("a page loaded again while the program runs resumes: no start-up work is repeated", async () => {
    const page = await loadMainPage({
      query: "?resume",
      settings: { activeMin: 25, idleSecs: 300, alwaysOnTop: true, startInBackground: true },
    });
    expect(page.completed).toBe(true);
    expect(page.core.names()).toEqual([
      "plugin:store|load",
      "get_state",
      "get_stats",
      "plugin:store|get",
      "set_always_on_top",
      "get_version",
    ]);
    expect(page.$("version").textContent).toBe("v1.0.2");
    expect(page.doc.querySelector("iframe")).toBeNull();
    await page.tick({ phase: "active", remaining: 100 });
    expect(page.$("phase").textContent).toBe("Active");
  });

  // The program shows a window whose page loads again only once it has drawn.
  test.each([["a start", undefined], ["a resume", "?resume"]])(
    "%s counts as drawn once the state is shown, before its slower steps end",
    async (_, query) => {
      const page = await loadMainPage({ query, hanging: ["get_version"], until: "drawn" });
      expect(page.$("phase").textContent).toBe("Active");
      expect(await Promise.race([page.module.started, "pending"])).toBe("pending");
    },
  );

  test("a start that fails before showing the state still counts as drawn", async () => {
    const page = await loadMainPage({ failing: { get_state: "no core" }, until: "drawn" });
    expect(await page.module.started).toBe(false);
  });

  test("a page resumed in the widget view shows the widget layout and leaves the window's size alone", async () => {
    const page = await loadMainPage({ query: "?resume&view=widget" });
    expect(page.completed).toBe(true);
    expect(page.doc.body.dataset.view).toBe("widget");
    expect(page.core.names()).not.toContain("set_widget_view");
    page.$("restore-btn").click();
    expect(page.doc.body.dataset.view).toBeUndefined();
    expect(page.core.names()).toContain("set_widget_view");
  });

  test("a second launch leaves the login entry alone", async () => {
    const page = await loadMainPage({ settings: { autostartInitialized: true, autostartMarkerSynced: true } });
    expect(page.core.names().filter((name) => name.startsWith("plugin:autostart"))).toEqual([]);
  });

  // The timer's settings are the core's to read, odd ones included: the page
  // reads only its own keys, and a value it cannot use reads as its default.
  test.each([
    [{ activeMin: "45", holdBreaks: "no" }, false],
    [{ activeMin: 45.5 }, false],
    [{ activeMin: -1, headsUp: 0 }, false],
    [{ activeMin: 1e20 }, false],
    [{ idleSecs: true, alwaysOnTop: "true" }, false],
    [{ activeMin: null, idleSecs: null, alwaysOnTop: null }, false],
    [{ activeMin: 0, idleSecs: 90, countHeld: false, holdBreaks: false, headsUp: false, alwaysOnTop: true }, true],
  ])("stored %o starts pinned %s and leaves the timer's settings alone", async (settings, pinned) => {
    const page = await loadMainPage({ settings });
    expect(page.completed).toBe(true);
    expect(page.core.calledAs("set_always_on_top")[0][1]).toEqual({ enabled: pinned });
    expect(keysRead(page).filter((key) => Object.hasOwn(page.core.timerDefaults, key))).toEqual([]);
    expect(page.core.names()).not.toContain("get_timer_settings");
    expect(page.core.saves.at(-1)).toMatchObject(settings);
    expect(page.$("version").textContent).toBe("v1.0.2");
  });

  test("a failing unguarded step ends the sequence there and says why", async () => {
    const page = await loadMainPage({ failing: { "plugin:store|load": "refused" } });
    expect(page.completed).toBe(false);
    expect(page.core.names()).not.toContain("get_state");
    expect(page.$("version").textContent).toBe("");
    expect(page.core.logged()).toEqual(["start-up failed — refused"]);
  });

  test("failing guarded steps are skipped, leave their flags unset and say why", async () => {
    const page = await loadMainPage({
      failing: { get_version: "no", "plugin:autostart|enable": "no", "plugin:autostart|is_enabled": "no" },
    });
    expect(page.completed).toBe(true);
    expect(page.$("version").textContent).toBe("");
    expect(page.core.settings.autostartInitialized).toBeUndefined();
    expect(page.core.settings.autostartMarkerSynced).toBeUndefined();
    expect(page.core.logged().slice(0, 3)).toEqual([
      "start-up: showing the version failed — no",
      "start-up: turning start on boot on failed — no",
      "start-up: renewing the login entry failed — no",
    ]);
  });

  test("start in background is the program's to keep: the page hides nothing", async () => {
    const page = await loadMainPage({
      settings: { startInBackground: true, autostartInitialized: true, autostartMarkerSynced: true },
    });
    expect(page.completed).toBe(true);
    expect(page.core.hidden).toBe(false);
    await page.tick({ remaining: 2690 });
    expect(page.$("time").textContent).toBe("00:10");
  });
});

describe("rendering", () => {
  test("each displayed phase shows its label, clock, ring and accent", async () => {
    const page = await loadMainPage();
    const offset = () => Number(page.$("ring-progress").style.strokeDashoffset);
    await page.tick({ activeSecs: 600, remaining: 150, idleSecs: 59 });
    expect([page.$("phase").textContent, page.$("time").textContent, page.$("idle").textContent]).toEqual([
      "Active",
      "07:30",
      "Idle 00:59",
    ]);
    expect(offset()).toBeCloseTo(CIRCUMFERENCE * 0.25);
    await page.tick({ activeSecs: 0, remaining: 0 });
    expect(offset()).toBeCloseTo(CIRCUMFERENCE);
    await page.tick({ phase: "break", overtime: 6000 });
    expect([page.doc.body.dataset.phase, page.$("phase").textContent, page.$("time").textContent]).toEqual([
      "overtime",
      "Overtime",
      "100:00",
    ]);
    expect(offset()).toBe(0);
    await page.tick({ phase: "break", onBreak: true, breakElapsed: 65 });
    expect([page.doc.body.dataset.phase, page.$("phase").textContent, page.$("time").textContent]).toEqual([
      "break",
      "Break",
      "01:05",
    ]);
  });

  test("a timer halted for want of an idle source says it has stopped", async () => {
    const page = await loadMainPage();
    await page.tick({ halted: true });
    expect([page.doc.body.dataset.phase, page.$("phase").textContent, page.$("time").textContent]).toEqual([
      "stopped",
      "Stopped",
      "--:--",
    ]);
    expect(page.$("idle").textContent).toBe("No idle source — the timer is stopped");
    expect(page.$("ring-progress").style.strokeDashoffset).toBe(String(CIRCUMFERENCE));
  });

  test("the ring animates visible moves and draws sub-pixel ones and its first place at once", async () => {
    const resumed = await loadMainPage({ query: "?resume" });
    const first = resumed.$("ring-progress");
    expect(first.style.strokeDashoffset).not.toBe("0");  // moved from where the markup drew it
    expect(first.classList.contains("instant")).toBe(true);

    const page = await loadMainPage();
    const ring = page.$("ring-progress");
    await page.tick({ remaining: 2699 });
    expect(ring.classList.contains("instant")).toBe(true);
    await page.tick({ phase: "break" });
    expect(ring.classList.contains("instant")).toBe(false);
    await page.tick({ activeSecs: 60, remaining: 50 });
    await page.tick({ activeSecs: 60, remaining: 49 });
    expect(ring.classList.contains("instant")).toBe(false);
  });

  test("totals are read at every tick, one reading at a time, since local midnight", async () => {
    const page = await loadMainPage();
    const fetches = () => page.core.calledAs("get_stats").length;
    expect(fetches()).toBe(1);
    await page.tick({ remaining: 2699 });
    await page.tick({ phase: "break", onBreak: true });
    expect(fetches()).toBe(3);
    const [, { since }] = page.core.calledAs("get_stats")[0];
    const midnight = new Date();
    midnight.setHours(0, 0, 0, 0);
    expect(since).toBe(Math.floor(midnight.getTime() / 1000));

    // A reading still under way is not asked for again.
    page.core.hanging.push("get_stats");
    await page.tick({ remaining: 2698 });
    await page.tick({ remaining: 2697 });
    expect(fetches()).toBe(4);
  });

  test("the totals and the widget show the one figure the core counts, the phase in progress in it", async () => {
    const page = await loadMainPage({
      stats: { activeSecs: 3000, overtimeSecs: 660, breakSecs: 59, activeSessions: 3 },
    });
    const ids = ["stat-total", "widget-total-val", "stat-active", "stat-overtime", "stat-break", "stat-sessions"];
    const shown = () => ids.map((id) => page.$(id).textContent);
    expect(shown()).toEqual(["1h 1m", "1h 1m", "50m", "11m", "59s", "3"]);
    // The core's figure goes on with the session in progress; the snapshot's
    // counters add nothing of their own.
    page.core.stats = { activeSecs: 3600, overtimeSecs: 660, breakSecs: 59, activeSessions: 4 };
    await page.tick({ activeSecs: 2700, remaining: 2100 });
    expect(shown()).toEqual(["1h 11m", "1h 11m", "1h 0m", "11m", "59s", "4"]);
    page.core.stats = { activeSecs: 3600, overtimeSecs: 780, breakSecs: 59, activeSessions: 4 };
    await page.tick({ phase: "break", overtime: 120 });
    expect(shown()).toEqual(["1h 13m", "1h 13m", "1h 0m", "13m", "59s", "4"]);
  });

  test("a failing statistics call keeps the totals and says why, once", async () => {
    const page = await loadMainPage({ failing: { get_stats: "database is locked" } });
    await page.tick({ remaining: 2699 });
    await page.tick({ remaining: 2698 });
    expect(page.$("stat-total").textContent).toBe("–");
    const said = page.core.logged().filter((line) => line.startsWith("reading today's totals failed"));
    expect(said).toEqual(["reading today's totals failed — database is locked"]);
  });
});

describe("title bar, keyboard and pointer", () => {
  test("hidden or shown again, the page forgets the pointer until it moves over the page", async () => {
    const page = await loadMainPage();
    const { Event, MouseEvent } = page.dom.window;
    expect(page.doc.body.dataset.pointer).toBeUndefined();
    for (const state of ["hidden", "visible"]) {
      page.doc.dispatchEvent(new MouseEvent("mousemove", { bubbles: true }));
      page.doc.dispatchEvent(new Event("visibilitychange"));
      expect(page.doc.body.dataset.pointer, state).toBe("away");
    }
    page.$("close-btn").dispatchEvent(new MouseEvent("mousemove", { bubbles: true }));
    expect(page.doc.body.dataset.pointer).toBeUndefined();
  });

  test("the history takes the timer's place in the grown window, and coming back reads the totals again", async () => {
    const page = await loadMainPage();
    await page.click("history-btn");
    expect(page.doc.body.dataset.view).toBe("history");
    expect(page.core.calledAs("set_history_view").at(-1)[1]).toEqual({ enabled: true });
    expect(page.doc.activeElement.closest("#chart")).not.toBe(null); // the keyboard is on the chart
    const before = page.core.calledAs("get_stats").length;
    await page.click("history-close");
    expect(page.doc.body.dataset.view).toBe(undefined);
    expect(page.core.calledAs("set_history_view").at(-1)[1]).toEqual({ enabled: false });
    expect(page.core.calledAs("get_stats")).toHaveLength(before + 1);
    expect(page.doc.activeElement).toBe(page.$("history-btn"));
  });

  test("a page loaded again into the grown window opens the history", async () => {
    const page = await loadMainPage({ query: "?resume&view=history" });
    expect(page.doc.body.dataset.view).toBe("history");
    expect(page.core.names()).toContain("get_history_totals");
    expect(page.core.names()).not.toContain("set_history_view"); // the window has kept its size
  });

  test("the pin button toggles always-on-top and stores it", async () => {
    const page = await loadMainPage();
    await page.click("pin-btn");
    expect(page.core.calledAs("set_always_on_top").at(-1)[1]).toEqual({ enabled: true });
    expect(page.core.saves.at(-1).alwaysOnTop).toBe(true);
    page.core.failing.set_always_on_top = "gone";
    await page.click("pin-btn");
    expect(page.$("pin-btn").getAttribute("aria-pressed")).toBe("false");
    expect(page.core.settings.alwaysOnTop).toBe(true);
    expect(page.core.logged()).toContain("always on top failed — gone");
  });

  test("the widget view switches the layout and tells the core; Escape does not leave it", async () => {
    const page = await loadMainPage();
    await page.click("widget-btn");
    expect(page.doc.body.dataset.view).toBe("widget");
    await page.key({ key: "Escape" });
    expect(page.doc.body.dataset.view).toBe("widget");
    await page.click("restore-btn");
    expect(page.doc.body.dataset.view).toBeUndefined();
    expect(page.core.calledAs("set_widget_view").map(([, args]) => args)).toEqual([
      { enabled: true },
      { enabled: false },
    ]);
  });

  test.each([
    [{ key: "q", ctrlKey: true }],
    [{ key: "Q", ctrlKey: true, shiftKey: true }],
    [{ key: "q", metaKey: true }],
  ])("%o quits", async (init) => {
    const page = await loadMainPage();
    const event = await page.key(init);
    expect(event.defaultPrevented).toBe(true);
    expect(page.core.calledAs("quit_app")).toHaveLength(1);
  });

  test("Escape closes the settings overlay first, then the update notice", async () => {
    const page = await loadMainPage();
    await page.click("settings-btn");
    page.$("update-overlay").hidden = false;
    expect((await page.key({ key: "Escape" })).defaultPrevented).toBe(true);
    expect([page.$("settings-overlay").hidden, page.$("update-overlay").hidden]).toEqual([true, false]);
    await page.key({ key: "Escape" });
    expect(page.$("update-overlay").hidden).toBe(true);
    expect((await page.key({ key: "Escape" })).defaultPrevented).toBe(false);
  });

  test("the context menu opens only on copyable text and fields", async () => {
    const page = await loadMainPage();
    const rightClick = (element) => {
      const event = new page.dom.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      element.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(rightClick(page.$("time"))).toBe(false);
    expect(rightClick(page.$("active"))).toBe(false);
    expect(rightClick(page.$("stat-total"))).toBe(true);
    expect(rightClick(page.doc.body)).toBe(true);
  });

  test("a right-click on the clock selects it to copy, and a selection lives across ticks", async () => {
    const page = await loadMainPage();
    await page.tick({ remaining: 2690 });
    const selection = page.doc.getSelection();
    const rightClick = (element) =>
      element.dispatchEvent(new page.dom.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true }));
    expect(rightClick(page.$("phase"))).toBe(true);  // the menu opens
    expect(selection.toString()).toBe("00:10");
    await page.tick({ remaining: 2689 });
    await page.tick({ remaining: 2688 });
    expect(selection.toString()).toBe("00:12");

    selection.selectAllChildren(page.$("phase"));
    rightClick(page.$("time"));
    expect(selection.toString()).toBe("Active");  // a selection of one's own stays
    selection.removeAllRanges();
    await page.tick({ remaining: 2687 });
    expect(selection.toString()).toBe("");
  });

  test("a press that moves drags the window from the title bar, never from its button groups", async () => {
    const page = await loadMainPage();
    const { MouseEvent } = page.dom.window;
    const dragged = () => page.core.calledAs("plugin:window|start_dragging").length;
    const at = (x) => ({ bubbles: true, screenX: x, screenY: 50 });
    const pressAndMove = async (element, distance) => {
      element.dispatchEvent(new MouseEvent("mousedown", { ...at(100), button: 0, detail: 1 }));
      for (const step of [distance / 2, distance]) {
        element.dispatchEvent(new MouseEvent("mousemove", { ...at(100 + step), buttons: 1 }));
      }
      element.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, button: 0 }));
      await settle();
      return dragged();
    };
    const groups = page.doc.querySelectorAll(".titlebar-group");
    expect(await pressAndMove(groups[0], 40)).toBe(0);
    expect(await pressAndMove(groups[1], 40)).toBe(0);
    expect(await pressAndMove(page.$("pin-btn"), 40)).toBe(0);
    expect(await pressAndMove(page.doc.querySelector(".titlebar-title"), 4)).toBe(0);  // a click's wobble
    expect(await pressAndMove(page.doc.querySelector(".titlebar-title"), 40)).toBe(1);  // once, not per move
    expect(await pressAndMove(page.doc.querySelector(".titlebar"), 40)).toBe(2);
  });

  test("a double click on the title bar maximizes, and on its buttons does not", async () => {
    const page = await loadMainPage();
    const { MouseEvent } = page.dom.window;
    const doubleClick = async (element) => {
      for (const detail of [1, 2]) {
        element.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, detail }));
        element.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, button: 0, detail }));
      }
      element.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, button: 0, detail: 2 }));
      await settle();
      return page.core.calledAs("plugin:window|toggle_maximize").length;
    };
    expect(await doubleClick(page.doc.querySelector(".titlebar-title"))).toBe(1);
    expect(await doubleClick(page.$("pin-btn"))).toBe(1);
    expect(page.core.calledAs("plugin:window|start_dragging")).toHaveLength(0);
  });

  test("resize strips start a resize drag on the primary button only", async () => {
    const page = await loadMainPage();
    const strip = page.doc.querySelector(".resizer-se");
    strip.dispatchEvent(new page.dom.window.MouseEvent("mousedown", { bubbles: true, button: 2 }));
    strip.dispatchEvent(new page.dom.window.MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));
    expect(page.core.calledAs("plugin:window|start_resize_dragging").map(([, args]) => args)).toEqual([
      { direction: "SouthEast" },
    ]);
  });
});
