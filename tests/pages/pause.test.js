import { describe, expect, test } from "vitest";
import { pauseEndText } from "../../pages/format.js";
import { loadMainPage, settle } from "./fake_core.js";

async function choose(page, length) {
  const choice = page.doc.querySelector(`[data-length="${length}"]`);
  choice.dispatchEvent(new page.dom.window.MouseEvent("click", { bubbles: true }));
  await settle();
}

describe("pausing reminders", () => {
  test.each(["halfHour", "hour", "tomorrow"])(
    "the title-bar menu pauses for %s; the note says until when and Resume ends it",
    async (length) => {
      const page = await loadMainPage();
      expect(page.$("pause-note").hidden).toBe(true);
      await page.click("pause-btn");
      expect(page.$("pause-menu").hidden).toBe(false);
      expect(page.$("pause-btn").getAttribute("aria-expanded")).toBe("true");
      expect(page.doc.activeElement.dataset.length).toBe("halfHour");
      await choose(page, length);
      expect(page.core.calledAs("pause_reminders")).toEqual([["pause_reminders", { length }]]);
      expect(page.$("pause-menu").hidden).toBe(true);
      expect(page.$("pause-note").hidden).toBe(false);
      expect(page.$("pause-text").textContent).toBe(
        `Reminders paused until ${pauseEndText(page.core.pauseEnds[length])}`,
      );
      expect(page.$("pause-btn").getAttribute("aria-label")).toBe("Resume reminders");
      expect(page.$("pause-btn").classList.contains("active")).toBe(true);

      await page.click("resume-btn");
      expect(page.core.names()).toContain("resume_reminders");
      expect(page.$("pause-note").hidden).toBe(true);
      expect(page.$("pause-btn").getAttribute("aria-label")).toBe("Pause reminders");
    },
  );

  test("a pause made elsewhere (the tray) shows with the tick, and its end hides the note", async () => {
    const page = await loadMainPage();
    await page.tick({ pausedUntil: 1_800_000_000 });
    expect(page.$("pause-note").hidden).toBe(false);
    expect(page.doc.body.dataset.paused).toBe("true");
    await page.click("pause-btn"); // during a pause the button resumes
    expect(page.core.names()).toContain("resume_reminders");
    expect(page.core.names()).not.toContain("pause_reminders");
    await page.tick({ pausedUntil: 1_800_000_000 });
    await page.tick({});
    expect(page.$("pause-note").hidden).toBe(true);
    expect(page.doc.body.dataset.paused).toBeUndefined();
  });

  test("the menu closes on Escape (the focus goes back to its button) and on a click elsewhere; arrows walk it", async () => {
    const page = await loadMainPage();
    await page.click("pause-btn");
    await page.press("ArrowDown");
    expect(page.doc.activeElement.dataset.length).toBe("hour");
    await page.press("ArrowUp");
    await page.press("ArrowUp");
    expect(page.doc.activeElement.dataset.length).toBe("tomorrow");
    await page.press("Escape");
    expect(page.$("pause-menu").hidden).toBe(true);
    expect(page.doc.activeElement).toBe(page.$("pause-btn"));

    await page.click("pause-btn");
    page.$("stat-total").dispatchEvent(new page.dom.window.MouseEvent("mousedown", { bubbles: true }));
    expect(page.$("pause-menu").hidden).toBe(true);
    expect(page.core.names()).not.toContain("pause_reminders");
  });

  test("a failed pause is said and changes nothing on the page", async () => {
    const page = await loadMainPage({ failing: { pause_reminders: "no" } });
    await page.click("pause-btn");
    await choose(page, "hour");
    expect(page.$("pause-note").hidden).toBe(true);
    expect(page.core.logged()).toContain("pausing reminders failed — no");
  });
});

describe("a postponed break", () => {
  test("the main window says until when, in 24-hour time, while the overtime is postponed", async () => {
    const page = await loadMainPage();
    expect(page.$("postpone-note").hidden).toBe(true);
    const until = new Date();
    until.setHours(14, 32, 0, 0);
    const postponedUntil = Math.floor(until.getTime() / 1000);
    await page.tick({ phase: "break", remaining: 0, overtime: 30, postponedUntil });
    expect(page.$("postpone-note").hidden).toBe(false);
    expect(page.$("postpone-note").textContent).toBe("Break postponed until 14:32");
    expect(page.$("postpone-note").getAttribute("role")).toBe("status");
    // Run out, or ended by a break: the core's snapshot holds it no more.
    await page.tick({ phase: "break", remaining: 0, onBreak: true });
    expect(page.$("postpone-note").hidden).toBe(true);
  });
});

describe("the tray's Settings", () => {
  test.each([
    ["the timer", undefined],
    ["the widget view", "?resume&view=widget"],
    ["the history", "?resume&view=history"],
  ])("opens the settings over the timer from %s", async (_, query) => {
    const page = await loadMainPage({ query, settings: { autostartInitialized: true, autostartMarkerSynced: true } });
    page.dom.window.__calmoraDeliver("open_settings", null);
    await settle();
    expect(page.$("settings-overlay").hidden).toBe(false);
    expect(page.doc.body.dataset.view).toBeUndefined();
  });
});

describe("the bus's OpenHistory", () => {
  test.each([
    ["the timer", undefined],
    ["the widget view", "?resume&view=widget"],
    ["the history", "?resume&view=history"],
  ])("shows the history from %s", async (_, query) => {
    const page = await loadMainPage({ query, settings: { autostartInitialized: true, autostartMarkerSynced: true } });
    page.dom.window.__calmoraDeliver("open_history", null);
    await settle();
    expect(page.doc.body.dataset.view).toBe("history");
    expect(page.$("history-view").hidden).toBe(false);
  });
});
