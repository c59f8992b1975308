import { describe, expect, test } from "vitest";
import { loadMainPage } from "./fake_core.js";

async function openSettings(options) {
  const page = await loadMainPage({
    ...options,
    settings: { autostartInitialized: true, autostartMarkerSynced: true, ...options?.settings },
  });
  await page.click("settings-btn");
  page.core.calls.length = 0;
  page.core.saves.length = 0;
  return page;
}

const values = (page) => ({
  active: page.$("active").value,
  idle: page.$("idle-threshold").value,
  autostart: page.$("autostart").checked,
  background: page.$("start-background").checked,
  telemetry: page.$("telemetry").checked,
  holdBreaks: page.$("hold-breaks").checked,
  headsUp: page.$("heads-up").checked,
});

describe("opening", () => {
  test("without a settings file it shows the defaults and the login entry as it is", async () => {
    const page = await openSettings({ loginEntry: true });
    expect(page.$("settings-overlay").hidden).toBe(false);
    expect(values(page)).toEqual({
      active: "45",
      idle: "3",
      autostart: true,
      background: false,
      telemetry: true,
      holdBreaks: true,
      headsUp: true,
    });
  });

  test.each([
    [{ activeMin: 500, idleSecs: 90, startInBackground: true, telemetryEnabled: false }, "500", "2", true, false, true],
    [{ idleSecs: 20, holdBreaks: false }, "45", "1", false, true, false],
    [{ idleSecs: 150, holdBreaks: "yes" }, "45", "3", false, true, true],
  ])("stored %o shows %s min and %s idle minutes", async (settings, active, idle, background, telemetry, holdBreaks) => {
    const page = await openSettings({ settings });
    expect(values(page)).toEqual({ active, idle, autostart: false, background, telemetry, holdBreaks, headsUp: true });
  });

  test("a failing login-entry query reads as off", async () => {
    const page = await openSettings({ loginEntry: true, failing: { "plugin:autostart|is_enabled": "no" } });
    expect(page.$("autostart").checked).toBe(false);
  });

  test("the gear does nothing until the settings file is open", async () => {
    const page = await loadMainPage({ failing: { "plugin:store|load": "unreadable" } });
    await page.click("settings-btn");
    expect(page.$("settings-overlay").hidden).toBe(true);
  });
});

describe("saving", () => {
  // Field text as typed into the real number inputs, opened on a stored 30;
  // the minutes saved and pushed, or null for none.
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
    const pushed = page.core.calledAs("set_active_duration");
    if (minutes === null) {
      expect(pushed).toEqual([]);
      expect(page.core.saves.at(-1).activeMin).toBe(30);
    } else {
      expect(pushed).toEqual([["set_active_duration", { activeMin: minutes }]]);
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
    const pushed = page.core.calledAs("set_idle_threshold");
    expect(pushed).toEqual(idleSecs === null ? [] : [["set_idle_threshold", { idleSecs }]]);
    expect(page.core.saves.at(-1).idleSecs).toBe(idleSecs ?? undefined);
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

  // Both default to on, and each goes to the timer at the start and when changed.
  test.each([
    ["hold-breaks", "holdBreaks", "set_hold_breaks"],
    ["heads-up", "headsUp", "set_heads_up"],
  ])("%s is stored and handed to the timer; the start hands over the stored choice", async (id, key, call) => {
    const page = await openSettings();
    expect(page.core.calledAs(call)).toEqual([]);
    page.$(id).checked = false;
    await page.click("settings-close");
    expect(page.core.saves.at(-1)[key]).toBe(false);
    expect(page.core.calledAs(call).at(-1)[1]).toEqual({ enabled: false });

    for (const [stored, handed] of [[undefined, true], [false, false], [true, true], ["no", true]]) {
      const started = await loadMainPage({ settings: stored === undefined ? {} : { [key]: stored } });
      expect(started.core.calledAs(call)).toEqual([[call, { enabled: handed }]]);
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
    expect(page.core.calledAs("set_active_duration")).toEqual([
      ["set_active_duration", { activeMin: 30 }],
      ["set_active_duration", { activeMin: 30 }],
    ]);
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
