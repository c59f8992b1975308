import { describe, expect, test } from "vitest";
import { loadPage } from "./fake_core.js";

const CLOSE = "plugin:window|close";
// Before the first state arrives the page shows overtime, its usual reason to open.
const INITIAL_TEXT = "Time flies when you're focused! Enjoy a quick screen-free moment to recharge.";

// The fake core answers get_state with an active snapshot, so every load
// below has already asked for one close; the page stays in the jsdom
// document and keeps following the ticks, which is what the tests drive.
const loadBreakPage = (options) => loadPage("alert.html", "alert.js", options);

const OVERTIME = { phase: "break", overtime: 6000, breakElapsed: 0 };
const BREAK = { phase: "break", onBreak: true, overtime: 900, breakElapsed: 65 };

function shown(page) {
  return {
    phase: page.doc.body.dataset.phase,
    label: page.$("alert-phase").textContent,
    title: page.$("alert-title").textContent,
    text: page.$("alert-text").textContent,
    clock: page.$("alert-elapsed").textContent,
    actionsHidden: page.$("alert-actions").hidden,
  };
}

describe("rendering", () => {
  test("an active answer to get_state closes the window at load", async () => {
    const page = await loadBreakPage();
    expect(page.completed).toBe(true);
    expect(page.core.names()).toEqual(["get_state", CLOSE]);
  });

  // Each state is reached from the other one, so nothing it sets may be left over.
  test.each([
    [
      "overtime",
      BREAK,
      OVERTIME,
      {
        phase: "overtime",
        label: "Overtime",
        title: "Time for a break!",
        text: "Time flies when you're focused! Enjoy a quick screen-free moment to recharge.",
        clock: "100:00",
        actionsHidden: false,
      },
    ],
    [
      "break",
      OVERTIME,
      BREAK,
      {
        phase: "break",
        label: "Break",
        title: "On a break",
        text: "You've been focused for a while. It's a good time to unplug for a bit.",
        clock: "01:05",
        actionsHidden: true,
      },
    ],
  ])("%s shows its row of texts, clock and actions", async (_, before, fields, expected) => {
    const page = await loadBreakPage();
    await page.tick(before);
    await page.tick(fields);
    expect(shown(page)).toEqual(expected);
    expect(page.core.calledAs(CLOSE)).toHaveLength(1);
  });

  test("an active tick closes the window and leaves the page as it was", async () => {
    const page = await loadBreakPage();
    await page.tick(OVERTIME);
    const before = shown(page);
    await page.tick({ phase: "active", overtime: 0, breakElapsed: 0 });
    expect(page.core.calledAs(CLOSE)).toHaveLength(2);
    expect(shown(page)).toEqual(before);
  });

  test("a failing get_state keeps the initial texts, does not follow the ticks and says why", async () => {
    const page = await loadBreakPage({ failing: { get_state: "no timer" } });
    expect(page.completed).toBe(false);
    await page.tick(BREAK);
    expect(shown(page)).toEqual({
      phase: "overtime",
      label: "Overtime",
      title: "Time for a break!",
      text: INITIAL_TEXT,
      clock: "00:00",
      actionsHidden: true,
    });
    expect(page.core.names()).toEqual(["get_state", "log_line"]);
    expect(page.core.logged()).toEqual(["break page: loading failed — no timer"]);
  });
});

const BUTTONS = [
  ["act-10", ["snooze_overtime", { minutes: 10 }]],
  ["act-20", ["snooze_overtime", { minutes: 20 }]],
  ["act-30", ["snooze_overtime", { minutes: 30 }]],
  ["act-dismiss", ["dismiss_overtime", {}]],
];

describe("buttons", () => {
  test.each(BUTTONS)("%s sends %j, then closes the window", async (id, call) => {
    const page = await loadBreakPage();
    await page.tick(OVERTIME);
    const from = page.core.calls.length;
    await page.click(id);
    expect(page.core.calls.slice(from)).toEqual([call, [CLOSE, {}]]);
  });

  // Closing only after a successful answer is what keeps a refused press retryable.
  test.each(BUTTONS)("%s refused keeps the window open, says why and can be pressed again", async (id, call) => {
    const page = await loadBreakPage({ failing: { [call[0]]: "refused" } });
    await page.tick(OVERTIME);
    const from = page.core.calls.length;
    await page.click(id);
    await page.click(id);
    const said = ["log_line", { message: expect.stringMatching(/^break page: .* failed — refused$/) }];
    expect(page.core.calls.slice(from)).toEqual([call, said, call, said]);
    expect(page.$("alert-actions").hidden).toBe(false);
  });
});

describe("context menu", () => {
  test.each([
    ["the clock", (doc) => doc.getElementById("alert-elapsed"), false],
    ["the page body", (doc) => doc.body, true],
    ["the title", (doc) => doc.getElementById("alert-title"), true],
    ["the text", (doc) => doc.getElementById("alert-text"), true],
    ["a button", (doc) => doc.getElementById("act-10"), true],
  ])("a right-click on %s is suppressed: %s", async (_, target, suppressed) => {
    const page = await loadBreakPage();
    const event = new page.dom.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 });
    target(page.doc).dispatchEvent(event);
    expect(event.defaultPrevented).toBe(suppressed);
  });
});
