// The once-per-start update check: a hidden frame from the product web site
// answers with a message, and a newer version shows the update notice.
import { modal } from "./focus.js";
import { WEBSITE } from "./site.js";

const SNOOZE_MS = 604_800_000; // one week
const MAX_VERSION_LENGTH = 64;
const ENDPOINT = `${WEBSITE}/update-check/`;
const ENDPOINT_ORIGIN = originOf(ENDPOINT);

function originOf(address) {
  try {
    return new URL(address).origin;
  } catch {
    return null; // no endpoint, no check
  }
}

// The answer comes over the network: only a short version text without
// control characters is taken.
function isAnswer(data) {
  return (
    data !== null &&
    typeof data === "object" &&
    data.type === "calmora-version" &&
    typeof data.latest === "string" &&
    data.latest.length <= MAX_VERSION_LENGTH &&
    !/[\u0000-\u001f\u007f-\u009f]/.test(data.latest)
  );
}

// A stored snooze end, in milliseconds; anything else reads as none.
function asInstant(value) {
  return Number.isFinite(value) && Math.abs(value) <= 8.64e15 ? value : 0;
}

export function updateCheck({ file, invoke, log, doc = document, now = () => Date.now() }) {
  const overlay = doc.getElementById("update-overlay");
  const dialog = modal(overlay, doc);
  let installed = "";
  let pending = null;

  function show(latest) {
    pending = latest;
    doc.getElementById("update-text").textContent = `Version ${latest} is available. You're on v${installed}.`;
    overlay.hidden = false;
    dialog.opened();
  }

  function hide() {
    if (overlay.hidden) return;
    overlay.hidden = true;
    pending = null;
    dialog.closed();
  }

  async function onMessage(event) {
    if (event.origin !== ENDPOINT_ORIGIN || !isAnswer(event.data)) return;
    const { latest, updateAvailable } = event.data;
    log(`[update] result: installed v${installed}, latest v${latest} — ${updateAvailable === true ? "update available" : "up to date"}`);
    if (updateAvailable !== true || latest === "") return;
    const snoozed = await file.get("updateSnoozedVersion");
    const until = asInstant(await file.get("updateSnoozeUntil"));
    if (latest === snoozed && now() < until) {
      log(`[update] v${latest} snoozed until ${new Date(until).toISOString()} — not showing`);
      return;
    }
    show(latest);
  }

  async function check(installedVersion) {
    installed = installedVersion;
    if (!ENDPOINT_ORIGIN || !(await file.flag("telemetryEnabled", true))) return;
    doc.defaultView.addEventListener("message", (event) =>
      onMessage(event).catch((error) => log(`[update] reading the snooze failed — ${error}`)),
    );
    const fresh = (await file.get("hasLaunchedBefore")) !== true;
    if (fresh) {
      try {
        await file.set("hasLaunchedBefore", true);
        await file.save();
      } catch (error) {
        // the request goes out all the same
        log(`[update] saving the first launch failed — ${error}`);
      }
    }
    const address = `${ENDPOINT}?v=${encodeURIComponent(installed)}&new=${fresh ? 1 : 0}`;
    const frame = doc.createElement("iframe");
    frame.hidden = true;
    frame.setAttribute("aria-hidden", "true");
    frame.style.display = "none";
    // Content from another origin: it may run its script and post its
    // answer, but neither navigate this page, open windows nor submit forms.
    frame.setAttribute("sandbox", "allow-scripts allow-same-origin");
    frame.src = address;
    log(`[update] checking for updates: ${address} (new install: ${fresh})`);
    doc.body.append(frame);
  }

  async function download() {
    hide();
    try {
      await invoke("plugin:opener|open_url", { url: WEBSITE });
      log(`[update] opened download page: ${WEBSITE}`);
    } catch (error) {
      log(`[update] failed to open ${WEBSITE}: ${error}`);
    }
  }

  async function notNow() {
    if (overlay.hidden) return;
    const version = pending;
    hide();
    if (version === null || !file.isOpen) return;
    try {
      await file.set("updateSnoozedVersion", version);
      await file.set("updateSnoozeUntil", now() + SNOOZE_MS);
      await file.save();
      log(`[update] snoozed v${version} for 1 week`);
    } catch (error) {
      // not snoozed: the notice comes back at the next launch
      log(`[update] snoozing v${version} failed — ${error}`);
    }
  }

  doc.getElementById("update-close").addEventListener("click", hide);
  overlay.querySelector(".overlay-backdrop").addEventListener("click", hide);
  doc.getElementById("update-download").addEventListener("click", () => download());
  doc.getElementById("update-dismiss").addEventListener("click", () => notNow());

  return {
    check,
    hide,
    get isShown() {
      return !overlay.hidden;
    },
  };
}
