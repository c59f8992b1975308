import { describe, expect, test } from "vitest";
import { loadMainPage } from "./fake_core.js";

// The overlay opened on the main page; `timerDefaults` replaces the core's
// defaults, and `page.opening` keeps the calls the opening made.
async function openSettings({ timerDefaults, ...options } = {}) {
  const page = await loadMainPage({
    ...options,
    settings: { autostartInitialized: true, autostartMarkerSynced: true, ...options.settings },
  });
  Object.assign(page.core.timerDefaults, timerDefaults);
  page.core.calls.length = 0;
  await page.click("settings-btn");
  page.opening = page.core.calls.splice(0);
  page.core.saves.length = 0;
  return page;
}

// The keys the close wrote, with their values.
const written = (page) => page.core.calledAs("plugin:store|set").map(([, { key, value }]) => [key, value]);

const values = (page) => ({
  active: page.$("active").value,
  idle: page.$("idle-threshold").value,
  autostart: page.$("autostart").checked,
  background: page.$("start-background").checked,
  telemetry: page.$("telemetry").checked,
  countHeld: page.$("count-held").checked,
  holdBreaks: page.$("hold-breaks").checked,
  headsUp: page.$("heads-up").checked,
});

// What the overlay shows without a settings file nor a login entry.
const shownWithoutFile = {
  active: "45",
  idle: "3",
  autostart: false,
  background: false,
  telemetry: true,
  countHeld: true,
  holdBreaks: true,
  headsUp: true,
};

describe("opening", () => {
  test("without a settings file it shows the defaults and the login entry as it is", async () => {
    const page = await openSettings({ loginEntry: true });
    expect(page.$("settings-overlay").hidden).toBe(false);
    expect(values(page)).toEqual({ ...shownWithoutFile, autostart: true });
  });

  test("the timer's own come from the core, the other settings from the file", async () => {
    const page = await openSettings();
    expect(page.opening.map(([cmd, args]) => args.key ?? cmd)).toEqual([
      "get_timer_settings",
      "plugin:autostart|is_enabled",
      "startInBackground",
      "telemetryEnabled",
    ]);
  });

  // Stored values are shown as they are, unclamped; what neither the core
  // nor the page can use shows as its default.
  test.each([
    [{}, {}],
    [{ activeMin: 25, headsUp: false }, { active: "25", headsUp: false }],
    [
      { activeMin: 500, idleSecs: 90, startInBackground: true, telemetryEnabled: false },
      { active: "500", idle: "2", background: true, telemetry: false },
    ],
    [{ activeMin: 0, idleSecs: 0 }, { active: "0", idle: "1" }],
    [{ activeMin: "25", idleSecs: "600", headsUp: "no", startInBackground: "yes" }, {}],
    [{ idleSecs: 20, holdBreaks: false }, { idle: "1", holdBreaks: false }],
    [{ idleSecs: 150, holdBreaks: "yes" }, {}],
    [{ countHeld: false }, { countHeld: false }],
    [{ countHeld: 0 }, {}],
  ])("stored %o shows %o, the rest as without a file", async (settings, shown) => {
    const page = await openSettings({ settings });
    expect(values(page)).toEqual({ ...shownWithoutFile, ...shown });
  });

  test("a failing login-entry query reads as off", async () => {
    const page = await openSettings({ loginEntry: true, failing: { "plugin:autostart|is_enabled": "no" } });
    expect(page.$("autostart").checked).toBe(false);
  });

  test("a failing read of the timer's settings leaves the overlay closed and says why", async () => {
    const page = await openSettings({ failing: { get_timer_settings: "no core" } });
    expect(page.$("settings-overlay").hidden).toBe(true);
    expect(page.opening).toContainEqual(["log_line", { message: "opening the settings failed — no core" }]);
    await page.key({ key: "Escape" });
    expect(page.core.saves).toEqual([]);
    delete page.core.failing.get_timer_settings;
    await page.click("settings-btn");
    expect(page.$("settings-overlay").hidden).toBe(false);
  });

  test("the gear does nothing until the settings file is open", async () => {
    const page = await loadMainPage({ failing: { "plugin:store|load": "unreadable" } });
    await page.click("settings-btn");
    expect(page.$("settings-overlay").hidden).toBe(true);
  });
});

// A number above a field's limit says so as it is typed; it is saved as the limit.
describe("limits", () => {
  test.each([
    ["active", "active-limit", "240", false],
    ["active", "active-limit", "180", true],
    ["active", "active-limit", "1e3", true],
    ["idle-threshold", "idle-limit", "61", false],
    ["idle-threshold", "idle-limit", "60", true],
  ])("%s typed %j: the limit's note hidden %s", async (id, note, typed, hidden) => {
    const page = await openSettings();
    expect(page.$(note).hidden).toBe(true);
    page.$(id).value = typed;
    page.$(id).dispatchEvent(new page.dom.window.Event("input", { bubbles: true }));
    expect(page.$(note).hidden).toBe(hidden);
  });

  test("an overlay opened again starts without the note", async () => {
    const page = await openSettings();
    page.$("active").value = "500";
    page.$("active").dispatchEvent(new page.dom.window.Event("input", { bubbles: true }));
    await page.click("settings-close");
    await page.click("settings-btn");
    expect(page.$("active-limit").hidden).toBe(true);
  });
});

describe("saving", () => {
  // Field text as typed into the real number inputs, opened on a stored 30;
  // the minutes written, or null for none. The save alone carries them to
  // the timer: no other call is made.
  test.each([
    ["", 45],
    ["0", 45],
    ["-3", 1],
    ["500", 180],
    ["2.7", 2],
    ["12abc", 45],
    ["1e3", 1],
    ["30", null],
  ])("session field %j saves %s", async (typed, minutes) => {
    const page = await openSettings({ settings: { activeMin: 30 } });
    page.$("active").value = typed;
    await page.click("settings-close");
    if (minutes === null) {
      expect(page.core.names()).toEqual(["plugin:store|save"]);
      expect(page.core.saves.at(-1).activeMin).toBe(30);
    } else {
      expect(page.core.names()).toEqual(["plugin:store|set", "plugin:store|save"]);
      expect(written(page)).toEqual([["activeMin", minutes]]);
      expect(page.core.saves.at(-1).activeMin).toBe(minutes);
    }
  });

  test.each([
    ["0", null],
    ["", null],
    ["61", 3600],
    ["10", 600],
  ])("idle field %j saves %s seconds", async (typed, idleSecs) => {
    const page = await openSettings();
    page.$("idle-threshold").value = typed;
    await page.click("settings-close");
    expect(written(page)).toEqual(idleSecs === null ? [] : [["idleSecs", idleSecs]]);
    expect(page.core.saves.at(-1).idleSecs).toBe(idleSecs ?? undefined);
  });

  // Opened on a stored 30 min and 10 min, both fields emptied.
  test.each([
    [undefined, 45, 180],
    [{ activeMin: 50, idleSecs: 270 }, 50, 300],
  ])("emptied fields save the core's defaults %o: %i min, %i s", async (timerDefaults, activeMin, idleSecs) => {
    const page = await openSettings({ settings: { activeMin: 30, idleSecs: 600 }, timerDefaults });
    page.$("active").value = "";
    page.$("idle-threshold").value = "";
    await page.click("settings-close");
    expect(written(page)).toEqual([
      ["activeMin", activeMin],
      ["idleSecs", idleSecs],
    ]);
  });

  test("closing unchanged calls nothing and still saves; an odd idle threshold stays as stored", async () => {
    const page = await openSettings({ settings: { idleSecs: 20 } });
    await page.click("settings-close");
    expect(page.core.names()).toEqual(["plugin:store|save"]);
    expect(page.core.saves.at(-1).idleSecs).toBe(20);
    expect(page.$("settings-overlay").hidden).toBe(true);
  });

  test("a stored session length out of range is written back clamped", async () => {
    const page = await openSettings({ settings: { activeMin: 500 } });
    await page.click("settings-close");
    expect(page.core.saves.at(-1).activeMin).toBe(180);
  });

  test("the boxes are stored, and start on boot switches the login entry after the save", async () => {
    const page = await openSettings({ loginEntry: true });
    page.$("autostart").checked = false;
    page.$("start-background").checked = true;
    page.$("telemetry").checked = false;
    await page.click("settings-close");
    expect(page.core.names()).toEqual([
      "plugin:store|set",
      "plugin:store|set",
      "plugin:store|save",
      "plugin:autostart|disable",
    ]);
    expect(page.core.saves.at(-1)).toMatchObject({ startInBackground: true, telemetryEnabled: false });
    expect(page.core.loginEntry).toBe(false);
  });

  // Each defaults to on; a change reaches the timer through the save, as any key does.
  test.each([
    ["count-held", "countHeld"],
    ["hold-breaks", "holdBreaks"],
    ["heads-up", "headsUp"],
  ])("%s is stored like any other box, and opening shows the stored choice", async (id, key) => {
    const page = await openSettings();
    page.$(id).checked = false;
    await page.click("settings-close");
    expect(page.core.names()).toEqual(["plugin:store|set", "plugin:store|save"]);
    expect(written(page)).toEqual([[key, false]]);
    expect(page.core.saves.at(-1)[key]).toBe(false);

    for (const [stored, shown] of [[undefined, true], [false, false], [true, true], ["no", true]]) {
      const opened = await openSettings({ settings: stored === undefined ? {} : { [key]: stored } });
      expect(opened.$(id).checked).toBe(shown);
    }
  });

  test("only start on boot changed: no key is written, the file is saved, the entry is created", async () => {
    const page = await openSettings();
    page.$("autostart").checked = true;
    await page.click("settings-close");
    expect(page.core.names()).toEqual(["plugin:store|save", "plugin:autostart|enable"]);
    expect(page.core.loginEntry).toBe(true);
  });

  test("a failed save keeps the overlay open, and the next close tries again", async () => {
    const page = await openSettings({ failing: { "plugin:store|save": "disk full" } });
    page.$("active").value = "30";
    await page.click("settings-close");
    expect(page.$("settings-overlay").hidden).toBe(false);
    expect(page.core.logged()).toContain("settings: saving failed — disk full");
    delete page.core.failing["plugin:store|save"];
    await page.key({ key: "Escape" });
    expect(page.$("settings-overlay").hidden).toBe(true);
    expect(written(page)).toEqual([
      ["activeMin", 30],
      ["activeMin", 30],
    ]);
    expect(page.core.calledAs("plugin:store|save")).toHaveLength(2);
    expect(page.core.saves.at(-1).activeMin).toBe(30);
  });

  test("a failing login-entry change closes the overlay all the same and says why", async () => {
    const page = await openSettings({ failing: { "plugin:autostart|enable": "no" } });
    page.$("autostart").checked = true;
    await page.click("settings-close");
    expect(page.$("settings-overlay").hidden).toBe(true);
    expect(page.core.logged()).toContain("settings: switching start on boot failed — no");
  });

  test("the backdrop closes and saves", async () => {
    const page = await openSettings();
    page.doc
      .querySelector("#settings-overlay .overlay-backdrop")
      .dispatchEvent(new page.dom.window.MouseEvent("click", { bubbles: true }));
    await page.key({ key: "Shift" });
    expect(page.$("settings-overlay").hidden).toBe(true);
    expect(page.core.names()).toEqual(["plugin:store|save"]);
  });
});
