import { describe, expect, test } from "vitest";
import { WEBSITE } from "../../pages/site.js";
import { loadPage, settle } from "./fake_core.js";

const OPEN = "plugin:opener|open_url";

const loadUnsupportedPage = async (options) => {
  const page = await loadPage("unsupported.html", "unsupported.js", options);
  await settle();
  return page;
};

async function press(page, id) {
  const event = new page.dom.window.MouseEvent("click", { bubbles: true, cancelable: true });
  page.$(id).dispatchEvent(event);
  await settle();
  return event;
}

describe("support link", () => {
  test("the product site is a bare HTTPS origin", () => {
    const url = new URL(WEBSITE);
    expect(url.protocol).toBe("https:");
    expect(url.origin).toBe(WEBSITE);
  });

  test("shows the site's host name and points at the site, without touching the timer", async () => {
    const page = await loadUnsupportedPage();
    expect(page.$("support-link").textContent).toBe(new URL(WEBSITE).hostname);
    expect(page.$("support-link").getAttribute("href")).toBe(WEBSITE);
    expect(page.core.calls).toEqual([]);
  });

  test.each(["support-link", "act-support"])("%s opens the site in the browser instead of navigating", async (id) => {
    const page = await loadUnsupportedPage();
    const event = await press(page, id);
    expect(event.defaultPrevented).toBe(true);
    expect(page.core.calls).toEqual([[OPEN, { url: WEBSITE }]]);
  });

  test("a failing opener changes nothing on the page and says why in the log", async () => {
    const page = await loadUnsupportedPage({ failing: { [OPEN]: "no browser" } });
    const before = page.doc.body.innerHTML;
    await press(page, "support-link");
    await press(page, "act-support");
    expect(page.core.names()).toEqual([OPEN, "log_line", OPEN, "log_line"]);
    expect(page.core.calledAs("log_line")[0][1].message).toBe(
      `unsupported page: opening ${WEBSITE} failed — no browser`,
    );
    expect(page.doc.body.innerHTML).toBe(before);
  });
});

test("the quit button quits", async () => {
  const page = await loadUnsupportedPage();
  await press(page, "act-ok");
  expect(page.core.calls).toEqual([["quit_app", {}]]);
});

test("a right-click anywhere shows no context menu", async () => {
  const page = await loadUnsupportedPage();
  const targets = [page.doc.body, ...page.doc.body.querySelectorAll("*")];
  const allowed = targets.filter((target) => {
    const event = new page.dom.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2 });
    target.dispatchEvent(event);
    return !event.defaultPrevented;
  });
  expect(allowed).toEqual([]);
});
