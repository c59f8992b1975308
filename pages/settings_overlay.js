// The settings overlay: it shows the stored settings when opened and saves
// them when closed (✕, the backdrop, Escape, or Enter in a field); there is
// no cancel. It is modal: the keyboard stays in it while it is open.
// The timer's own (session length, idle threshold, a screen kept awake,
// holding breaks, the heads-up) are read as the core reads them, with the core's defaults; the
// core takes up what changed among them whenever the file is saved.
import { modal } from "./focus.js";

// Whether the break window waits during full screen and Do Not Disturb.
export const HOLD_BREAKS_KEY = "holdBreaks";
// Whether a notification comes a minute before a break.
export const HEADS_UP_KEY = "headsUp";
// Whether a screen an application keeps awake counts as screen time.
export const COUNT_HELD_KEY = "countHeld";

// A field's whole number from its leading digits ("2.7" is 2, "1e3" is 1);
// no digits or 0 give the fallback, then the result is clamped.
export function fieldMinutes(text, fallback, max) {
  const read = Number.parseInt(text, 10);
  const minutes = Number.isNaN(read) || read === 0 ? fallback : read;
  return Math.min(max, Math.max(1, minutes));
}

// Idle seconds shown in whole minutes, halves rounded up, at least 1.
export function idleMinutes(idleSecs) {
  return Math.max(1, Math.round(idleSecs / 60));
}

// The longest session and idle threshold a field takes, in minutes.
const MAX_ACTIVE_MIN = 180;
const MAX_IDLE_MIN = 60;

// Whether a field's number is above what it can be: it is saved as the most.
export function overLimit(text, max) {
  return Number.parseInt(text, 10) > max;
}

export function settingsOverlay({ file, invoke, log, doc = document }) {
  const $ = (id) => doc.getElementById(id);
  const overlay = $("settings-overlay");
  const fields = {
    active: $("active"),
    idle: $("idle-threshold"),
    autostart: $("autostart"),
    background: $("start-background"),
    telemetry: $("telemetry"),
    countHeld: $("count-held"),
    holdBreaks: $("hold-breaks"),
    headsUp: $("heads-up"),
  };
  const dialog = modal(overlay, doc);
  let opening = null;

  // A number above the limit says so as it is typed, rather than turning
  // into the limit without a word when the overlay closes.
  const limits = [
    [fields.active, $("active-limit"), MAX_ACTIVE_MIN],
    [fields.idle, $("idle-limit"), MAX_IDLE_MIN],
  ];
  const sayLimits = () => {
    for (const [field, note, max] of limits) note.hidden = !overLimit(field.value, max);
  };
  for (const [field] of limits) field.addEventListener("input", sayLimits);

  async function loginEntryExists() {
    try {
      return (await invoke("plugin:autostart|is_enabled")) === true;
    } catch (error) {
      log(`settings: reading start on boot failed — ${error}`);
      return false;
    }
  }

  async function open() {
    if (!file.isOpen) return;
    const timer = await invoke("get_timer_settings");
    const values = {
      activeMin: timer.values.activeMin,
      idleMin: idleMinutes(timer.values.idleSecs),
      autostart: await loginEntryExists(),
      background: await file.flag("startInBackground", false),
      telemetry: await file.flag("telemetryEnabled", true),
      countHeld: timer.values.countHeld,
      holdBreaks: timer.values.holdBreaks,
      headsUp: timer.values.headsUp,
    };
    fields.active.value = String(values.activeMin);
    fields.idle.value = String(values.idleMin);
    fields.autostart.checked = values.autostart;
    fields.background.checked = values.background;
    fields.telemetry.checked = values.telemetry;
    sayLimits();
    fields.countHeld.checked = values.countHeld;
    fields.holdBreaks.checked = values.holdBreaks;
    fields.headsUp.checked = values.headsUp;
    opening = { ...values, defaults: timer.defaults };
    overlay.hidden = false;
    dialog.opened();
  }

  async function save() {
    if (!file.isOpen || !opening) return;
    const { defaults } = opening;
    const activeMin = fieldMinutes(fields.active.value, defaults.activeMin, MAX_ACTIVE_MIN);
    const idleMin = fieldMinutes(fields.idle.value, idleMinutes(defaults.idleSecs), MAX_IDLE_MIN);
    if (activeMin !== opening.activeMin) {
      await file.set("activeMin", activeMin);
    }
    if (idleMin !== opening.idleMin) {
      await file.set("idleSecs", idleMin * 60);
    }
    if (fields.background.checked !== opening.background) {
      await file.set("startInBackground", fields.background.checked);
    }
    if (fields.telemetry.checked !== opening.telemetry) {
      await file.set("telemetryEnabled", fields.telemetry.checked);
    }
    if (fields.countHeld.checked !== opening.countHeld) {
      await file.set(COUNT_HELD_KEY, fields.countHeld.checked);
    }
    if (fields.holdBreaks.checked !== opening.holdBreaks) {
      await file.set(HOLD_BREAKS_KEY, fields.holdBreaks.checked);
    }
    if (fields.headsUp.checked !== opening.headsUp) {
      await file.set(HEADS_UP_KEY, fields.headsUp.checked);
    }
    await file.save();
    if (fields.autostart.checked !== opening.autostart) {
      try {
        await (fields.autostart.checked ? invoke("plugin:autostart|enable") : invoke("plugin:autostart|disable"));
      } catch (error) {
        // the next opening shows the login entry as it really is
        log(`settings: switching start on boot failed — ${error}`);
      }
    }
  }

  // A failed save keeps the overlay open with its opening values, so the
  // next close compares against them and tries again.
  async function close() {
    if (overlay.hidden) return;
    try {
      await save();
    } catch (error) {
      log(`settings: saving failed — ${error}`);
      return;
    }
    opening = null;
    overlay.hidden = true;
    dialog.closed();
  }

  $("settings-close").addEventListener("click", () => close());
  overlay.querySelector(".overlay-backdrop").addEventListener("click", () => close());
  for (const field of [fields.active, fields.idle]) {
    field.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      close();
    });
  }

  return {
    open,
    close,
    get isShown() {
      return !overlay.hidden;
    },
  };
}
