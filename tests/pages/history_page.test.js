import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import { loadMainPage, settle } from "./fake_core.js";

process.env.TZ = "Europe/Berlin";
const secs = (text) => new Date(text).getTime() / 1000;
const row = (phase, from, minutes) => ({
  phase,
  started: secs(from),
  ended: secs(from) + minutes * 60,
  duration: minutes * 60,
});

// Wednesday of the week the clocks go forward; the week before for comparing.
const NOW = "2026-03-25T10:00";
const HISTORY = [
  row("active", "2026-03-23T09:00", 120),
  row("overtime", "2026-03-23T11:00", 30),
  row("break", "2026-03-23T11:30", 15),
  row("active", "2026-03-24T09:00", 60),
  row("active", "2026-03-16T09:00", 70),
];

// The main page with its history opened from the title bar.
async function loadHistory(options = {}) {
  const page = await loadMainPage({ history: HISTORY, ...options });
  await page.click("history-btn");
  return page;
}
const bars = (page) => [...page.doc.querySelectorAll(".bar")];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => vi.useRealTimers());

describe("the history", () => {
  test("opens on this week: a bar a day, the screen time, its average over the days begun and the change", async () => {
    const page = await loadHistory();
    expect(bars(page)).toHaveLength(7);
    expect(page.$("period-label").textContent).toBe("Mar 23 – Mar 29, 2026");
    expect(page.$("fig-total").textContent).toBe("3h 30m");
    expect(page.$("fig-average").textContent).toBe("1h 10m"); // over Monday to Wednesday
    // 70 min a day against last week's Monday to Wednesday, 70 min in all
    expect(page.$("fig-change").textContent).toBe("+200%");
    expect(bars(page)[0].getAttribute("aria-label")).toBe(
      "Mon, Mar 23: screen time 2h 30m; active 2h 0m, overtime 30m, break 15m, 1 sessions",
    );
    expect(bars(page)[2].getAttribute("tabindex")).toBe("0"); // today's bar is in the Tab order
    expect(page.$("day-title").textContent).toBe("Wednesday, March 25, 2026"); // and today is open
    const asked = page.core.calledAs("get_history_totals")[0][1].bounds;
    expect(asked).toHaveLength(15); // the week before and this one, in one ask
  });

  test("the arrow keys move between bars and Enter opens that day", async () => {
    const page = await loadHistory();
    bars(page)[2].focus();
    bars(page)[2].dispatchEvent(new page.dom.window.KeyboardEvent("keydown", { key: "ArrowLeft", bubbles: true }));
    expect(page.doc.activeElement).toBe(bars(page)[1]);
    expect(bars(page)[2].getAttribute("tabindex")).toBe("-1");
    bars(page)[1].dispatchEvent(new page.dom.window.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    await settle();
    expect(page.core.calledAs("get_history_day").at(-1)[1]).toEqual({
      from: secs("2026-03-24T00:00"),
      to: secs("2026-03-25T00:00"),
    });
    expect(page.$("day").hidden).toBe(false);
    expect(page.$("day-summary").textContent).toContain("Screen time1h 0m");
    expect(page.doc.activeElement).toBe(bars(page)[1]); // the keyboard stays on the opened day's bar
    expect(bars(page)[1].getAttribute("aria-pressed")).toBe("true");
  });

  test("the half year has a bar a week, and a week's bar opens that week", async () => {
    const page = await loadHistory();
    await page.click("kind-halfYear");
    expect(bars(page)).toHaveLength(26);
    bars(page)[24].dispatchEvent(new page.dom.window.MouseEvent("click", { bubbles: true }));
    await settle();
    expect(page.$("period-label").textContent).toBe("Mar 16 – Mar 22, 2026");
    expect(bars(page)).toHaveLength(7);
    expect(page.$("day").hidden).toBe(true); // a week without today opens on no day
    expect(page.$("day-hint").hidden).toBe(false);
  });

  // A bar is as tall as its screen time: a break stacked on it would make
  // the top read more than the figure.
  test("a bar stacks active and overtime only; its label tells the break", async () => {
    const page = await loadHistory();
    const monday = bars(page)[0];
    expect([...monday.querySelectorAll(".stack")].map((rect) => rect.getAttribute("class"))).toEqual([
      "stack active",
      "stack overtime",
    ]);
    expect(monday.getAttribute("aria-label")).toContain("break 15m");
  });

  test("the half year names its busiest week; a month's bars name their weekdays", async () => {
    const page = await loadHistory();
    await page.click("kind-halfYear");
    expect(page.$("fig-change-label").textContent).toBe("Busiest: week of Mon, Mar 23");
    expect(page.$("fig-change").textContent).toBe("3h 30m");
    await page.click("kind-month");
    const captions = [...page.doc.querySelectorAll(".bar-label")].map((label) => label.textContent);
    expect(captions.slice(0, 4)).toEqual(["Sun 1", "", "", "Wed 4"]);
  });

  // Opened for the first time, the day's box has no width until it shows.
  test("the day's strip is drawn at the width it shows at", async () => {
    const page = await loadMainPage({ history: HISTORY });
    const day = page.$("day");
    Object.defineProperty(page.$("day-strip"), "clientWidth", { get: () => (day.hidden ? 0 : 600) });
    await page.click("history-btn");
    expect(page.$("day").hidden).toBe(false);
    expect(page.$("day-strip").querySelector("canvas").width).toBe(600);
  });

  test("export says where it saved, and a cancelled one says nothing", async () => {
    const page = await loadHistory();
    await page.click("export-btn");
    expect(page.$("foot-status").textContent).toBe("");
    page.core.exportAnswer = "/home/me/calmora-history.csv";
    await page.click("export-btn");
    expect(page.$("foot-status").textContent).toBe("Saved to /home/me/calmora-history.csv");
  });

  test("delete asks first, then empties the chart", async () => {
    const page = await loadHistory();
    await page.click("delete-btn");
    expect(page.$("delete-overlay").hidden).toBe(false);
    expect(page.doc.activeElement).toBe(page.$("delete-cancel"));
    await page.key({ key: "Escape" });
    expect(page.$("delete-overlay").hidden).toBe(true);
    expect(page.core.names()).not.toContain("delete_history");
    expect(page.doc.body.dataset.view).toBe("history"); // Escape closed the question only

    await page.click("delete-btn");
    await page.click("delete-confirm");
    expect(page.core.names()).toContain("delete_history");
    expect(page.$("fig-total").textContent).toBe("0s");
    await page.key({ key: "Escape" });
    expect(page.core.calledAs("set_history_view").at(-1)[1]).toEqual({ enabled: false });
  });
});
