// The break page: counts overtime or the break, offers postpone and dismiss,
// and closes its own window once the timer is active again.
import { clock, limitContextMenu, showText } from "./format.js";
import { log, logFailure } from "./page_log.js";

const { invoke, listen } = window.calmora;
const closeWindow = () => invoke("plugin:window|close");
const $ = (id) => document.getElementById(id);

const TEXTS = {
  overtime: {
    label: "Overtime",
    title: "Time for a break!",
    text: "Time flies when you're focused! Enjoy a quick screen-free moment to recharge.",
  },
  break: {
    label: "Break",
    title: "On a break",
    text: "You've been focused for a while. It's a good time to unplug for a bit.",
  },
};

function render(snap) {
  if (snap.phase === "active") {
    closeWindow().catch(logFailure("break page: closing the window"));
    return;
  }
  const state = snap.onBreak ? "break" : "overtime";
  const texts = TEXTS[state];
  document.body.dataset.phase = state;
  $("alert-phase").textContent = texts.label;
  $("alert-title").textContent = texts.title;
  $("alert-text").textContent = texts.text;
  showText($("alert-elapsed"), clock(snap.onBreak ? snap.breakElapsed : snap.overtime));
  $("alert-actions").hidden = snap.onBreak;
}

async function thenClose(what, call) {
  try {
    await call();
    await closeWindow();
  } catch (error) {
    // the window stays open; the user can press again
    log(`break page: ${what} failed — ${error}`);
  }
}

for (const minutes of [10, 20, 30]) {
  $(`act-${minutes}`).addEventListener("click", () =>
    thenClose(`postponing by ${minutes} min`, () => invoke("snooze_overtime", { minutes })),
  );
}
$("act-dismiss").addEventListener("click", () => thenClose("not now", () => invoke("dismiss_overtime")));

async function load() {
  limitContextMenu();
  render(await invoke("get_state"));
  listen("tick", (event) => render(event.payload));
}

// Settles when the load has ended, true when it ran to the end; a failing
// get_state ends it and the page keeps its initial texts.
export const started = load().then(
  () => true,
  (error) => {
    log(`break page: loading failed — ${error}`);
    return false;
  },
);
// The page shows the program's state as soon as its load has ended.
export { started as drawn };
