import { describe, expect, test } from "vitest";
import { WEBSITE } from "../../pages/site.js";
import { loadMainPage } from "./fake_core.js";

const SECOND_RUN = { autostartInitialized: true, autostartMarkerSynced: true };

const focused = (page) => page.doc.activeElement?.id || page.doc.activeElement?.getAttribute("aria-describedby");
const inert = (page) => ["header", "main"].map((tag) => page.doc.querySelector(tag).hasAttribute("inert"));

describe("the keyboard in dialogs", () => {
  test("the settings overlay takes focus, keeps Tab inside and gives focus back to the gear", async () => {
    const page = await loadMainPage({ settings: SECOND_RUN });
    page.$("settings-btn").focus();
    await page.click("settings-btn");
    expect(focused(page)).toBe("active");
    expect(inert(page)).toEqual([true, true]);
    expect(page.doc.body.dataset.dialog).toBe("open");  // the program keeps such a page

    page.$("help-telemetry").previousElementSibling.focus();  // the last control in the dialog
    const wrapped = await page.press("Tab");
    expect(wrapped.defaultPrevented).toBe(true);
    expect(focused(page)).toBe("settings-close");
    await page.press("Tab", { shiftKey: true });
    expect(focused(page)).toBe("help-telemetry");
    const within = await page.press("Tab", { shiftKey: true });
    expect(within.defaultPrevented).toBe(false);  // inside, the browser moves it

    await page.press("Escape");
    expect(page.$("settings-overlay").hidden).toBe(true);
    expect(inert(page)).toEqual([false, false]);
    expect(page.doc.body.dataset.dialog).toBeUndefined();
    expect(focused(page)).toBe("settings-btn");
  });

  test("Enter in a number field saves and closes like the ✕", async () => {
    const page = await loadMainPage({ settings: SECOND_RUN });
    await page.click("settings-btn");
    page.$("idle-threshold").value = "7";
    page.$("idle-threshold").focus();
    await page.press("Enter");
    expect(page.$("settings-overlay").hidden).toBe(true);
    expect(page.core.settings.idleSecs).toBe(420);
  });

  test("the update notice takes focus on Download and gives it back when it goes", async () => {
    const page = await loadMainPage({ settings: { ...SECOND_RUN, hasLaunchedBefore: true } });
    page.$("pin-btn").focus();
    const data = { type: "calmora-version", latest: "2.0.0", updateAvailable: true };
    page.dom.window.dispatchEvent(new page.dom.window.MessageEvent("message", { data, origin: WEBSITE }));
    await page.press("Shift");  // lets the message's work run
    expect(page.$("update-overlay").hidden).toBe(false);
    expect(focused(page)).toBe("update-download");
    expect(inert(page)).toEqual([true, true]);
    await page.click("update-close");
    expect(focused(page)).toBe("pin-btn");
    expect(inert(page)).toEqual([false, false]);
  });
});

describe("the keyboard on the page", () => {
  test("Tab past the last control comes back to the first, and Shift+Tab the other way", async () => {
    const page = await loadMainPage({ settings: SECOND_RUN });
    page.doc.querySelector("[aria-describedby='help-card-sessions']").focus();
    await page.press("Tab");
    expect(focused(page)).toBe("settings-btn");
    await page.press("Tab", { shiftKey: true });
    expect(focused(page)).toBe("help-card-sessions");
  });
});
