import { describe, expect, test } from "vitest";
import { WEBSITE } from "../../pages/site.js";
import { loadMainPage, settle } from "./fake_core.js";

const SECOND_RUN = { autostartInitialized: true, autostartMarkerSynced: true };
const WEEK = 604_800_000;

async function launch(settings = {}, options = {}) {
  const page = await loadMainPage({ ...options, settings: { ...SECOND_RUN, ...settings } });
  page.lines = () => page.core.calledAs("log_line").map(([, { message }]) => message);
  page.frames = () => [...page.doc.querySelectorAll("iframe")];
  page.answer = async (data, origin = WEBSITE) => {
    page.dom.window.dispatchEvent(new page.dom.window.MessageEvent("message", { data, origin }));
    await settle();
  };
  page.shown = () => !page.$("update-overlay").hidden;
  return page;
}

const answer = (latest, updateAvailable = true) => ({ type: "calmora-version", latest, updateAvailable });

describe("the request", () => {
  test("the first launch asks with new=1 from a hidden, sandboxed frame and remembers the launch", async () => {
    const page = await launch();
    const [frame] = page.frames();
    const address = `${WEBSITE}/update-check/?v=1.0.2&new=1`;
    expect(frame.getAttribute("src")).toBe(address);
    expect([frame.hidden, frame.getAttribute("aria-hidden"), frame.style.display]).toEqual([true, "true", "none"]);
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin");
    expect(page.lines()).toEqual([`[update] checking for updates: ${address} (new install: true)`]);
    expect(page.core.saves.at(-1).hasLaunchedBefore).toBe(true);
  });

  test("later launches ask with new=0; a failed get_version sends an empty v", async () => {
    const page = await launch({ hasLaunchedBefore: true }, { failing: { get_version: "gone" } });
    expect(page.frames()[0].getAttribute("src")).toBe(`${WEBSITE}/update-check/?v=&new=0`);
    await page.answer(answer("2.0.0"));
    expect(page.$("update-text").textContent).toBe("Version 2.0.0 is available. You're on v.");
  });

  test("with the check off there is no frame, no listener and no launch mark", async () => {
    const page = await launch({ telemetryEnabled: false });
    expect(page.frames()).toEqual([]);
    expect(page.core.settings.hasLaunchedBefore).toBeUndefined();
    await page.answer(answer("2.0.0"));
    expect(page.lines()).toEqual([]);
    expect(page.shown()).toBe(false);
  });

  test("a failing launch mark does not stop the request", async () => {
    const page = await launch({}, { failing: { "plugin:store|save": "disk full" } });
    expect(page.frames()).toHaveLength(1);
  });
});

describe("the answer", () => {
  test("a newer version shows the notice with the versions as text", async () => {
    const page = await launch({ hasLaunchedBefore: true });
    await page.answer(answer("<b>2.0.0</b>"));
    expect(page.shown()).toBe(true);
    expect(page.$("update-text").textContent).toBe("Version <b>2.0.0</b> is available. You're on v1.0.2.");
    expect(page.$("update-text").children).toHaveLength(0);
    expect(page.lines().at(-1)).toBe("[update] result: installed v1.0.2, latest v<b>2.0.0</b> — update available");
  });

  test("up to date, or an empty latest, logs the result and shows nothing", async () => {
    const page = await launch({ hasLaunchedBefore: true });
    await page.answer(answer("1.0.2", false));
    await page.answer(answer(""));
    expect(page.shown()).toBe(false);
    expect(page.lines().slice(1)).toEqual([
      "[update] result: installed v1.0.2, latest v1.0.2 — up to date",
      "[update] result: installed v1.0.2, latest v — update available",
    ]);
  });

  // Ignored without a line: other origins, other types, and versions that
  // are not a short plain text.
  test.each([
    [answer("2.0.0"), "https://calmora.test.evil.example"],
    [answer("2.0.0"), "http://calmora.test"],
    [answer("2.0.0"), "null"],
    [{ ...answer("2.0.0"), type: "other" }, WEBSITE],
    [null, WEBSITE],
    ["calmora-version", WEBSITE],
    [answer(2), WEBSITE],
    [answer("9".repeat(65)), WEBSITE],
    [answer("2.0.0\n[update] forged line"), WEBSITE],
    [answer("2.0.0\u0085"), WEBSITE],
  ])("%j from %s is ignored", async (data, origin) => {
    const page = await launch({ hasLaunchedBefore: true });
    await page.answer(data, origin);
    expect(page.lines()).toHaveLength(1);
    expect(page.shown()).toBe(false);
  });

  test("a version of 64 characters is taken", async () => {
    const page = await launch({ hasLaunchedBefore: true });
    await page.answer(answer("9".repeat(64)));
    expect(page.shown()).toBe(true);
  });

  test("a version snoozed a minute ago stays hidden; a newer one shows at once", async () => {
    const until = Date.now() - 60_000 + WEEK;
    const page = await launch({ hasLaunchedBefore: true, updateSnoozedVersion: "2.0.0", updateSnoozeUntil: until });
    await page.answer(answer("2.0.0"));
    expect(page.shown()).toBe(false);
    expect(page.lines().at(-1)).toBe(`[update] v2.0.0 snoozed until ${new Date(until).toISOString()} — not showing`);
    await page.answer(answer("2.1.0"));
    expect(page.shown()).toBe(true);
  });

  test("a snooze that has run out shows the notice again", async () => {
    const until = Date.now() - 1000;
    const page = await launch({ hasLaunchedBefore: true, updateSnoozedVersion: "2.0.0", updateSnoozeUntil: until });
    await page.answer(answer("2.0.0"));
    expect(page.shown()).toBe(true);
  });
});

describe("the notice", () => {
  test("Not now snoozes the version for a week", async () => {
    const page = await launch({ hasLaunchedBefore: true });
    await page.answer(answer("2.0.0"));
    const before = Date.now();
    await page.click("update-dismiss");
    expect(page.shown()).toBe(false);
    const saved = page.core.saves.at(-1);
    expect(saved.updateSnoozedVersion).toBe("2.0.0");
    expect(saved.updateSnoozeUntil - before).toBeGreaterThanOrEqual(WEEK);
    expect(saved.updateSnoozeUntil - Date.now()).toBeLessThanOrEqual(WEEK);
    expect(page.lines().at(-1)).toBe("[update] snoozed v2.0.0 for 1 week");
  });

  test.each(["update-close", "backdrop", "Escape"])("%s hides the notice without a snooze", async (how) => {
    const page = await launch({ hasLaunchedBefore: true });
    await page.answer(answer("2.0.0"));
    const saves = page.core.saves.length;
    if (how === "Escape") await page.key({ key: "Escape" });
    else if (how === "backdrop") {
      page.doc.querySelector("#update-overlay .overlay-backdrop").dispatchEvent(new page.dom.window.MouseEvent("click"));
      await settle();
    } else await page.click(how);
    expect(page.shown()).toBe(false);
    expect(page.core.saves.length).toBe(saves);
    await page.click("update-dismiss"); // hidden: nothing to snooze
    expect(page.core.saves.length).toBe(saves);
  });

  test("Download opens the product web site and logs it, or logs the failure", async () => {
    const page = await launch({ hasLaunchedBefore: true });
    await page.answer(answer("2.0.0"));
    await page.click("update-download");
    expect(page.shown()).toBe(false);
    expect(page.core.calledAs("plugin:opener|open_url")).toEqual([["plugin:opener|open_url", { url: WEBSITE }]]);
    expect(page.lines().at(-1)).toBe(`[update] opened download page: ${WEBSITE}`);

    page.core.failing["plugin:opener|open_url"] = "no browser";
    await page.answer(answer("2.0.0"));
    await page.click("update-download");
    expect(page.lines().at(-1)).toBe(`[update] failed to open ${WEBSITE}: no browser`);
  });
});
