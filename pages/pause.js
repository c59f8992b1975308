// Pausing reminders from the title bar: while they run, its button opens a
// menu of how long; while they are paused, a note under the timer says
// until when, and its Resume button (or the title-bar button) ends the
// pause. The core keeps the pause; every snapshot says whether there is one.
import { pauseEndText, showText } from "./format.js";

export function pauseControl({ invoke, render, log, doc = document }) {
  const $ = (id) => doc.getElementById(id);
  const button = $("pause-btn");
  const menu = $("pause-menu");
  const note = $("pause-note");
  let pausedUntil = null;

  const choices = () => [...menu.querySelectorAll("[role='menuitem']")];

  function openMenu() {
    menu.hidden = false;
    button.setAttribute("aria-expanded", "true");
    choices()[0].focus();
  }

  function closeMenu(refocus = true) {
    if (menu.hidden) return;
    menu.hidden = true;
    button.setAttribute("aria-expanded", "false");
    if (refocus) button.focus();
  }

  // Both calls answer with the state, which shows the pause or its end.
  async function ask(what, call) {
    try {
      render(await call());
    } catch (error) {
      log(`${what} reminders failed — ${error}`);
    }
  }

  const resume = () => ask("resuming", () => invoke("resume_reminders"));

  button.addEventListener("click", () => {
    if (pausedUntil !== null) resume();
    else if (menu.hidden) openMenu();
    else closeMenu();
  });
  for (const choice of choices()) {
    choice.addEventListener("click", () => {
      closeMenu();
      ask("pausing", () => invoke("pause_reminders", { length: choice.dataset.length }));
    });
  }
  // Arrow keys walk the menu; a click elsewhere closes it.
  menu.addEventListener("keydown", (event) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const items = choices();
    const at = items.indexOf(doc.activeElement);
    const step = event.key === "ArrowDown" ? 1 : items.length - 1;
    items[(at + step) % items.length].focus();
  });
  doc.addEventListener("mousedown", (event) => {
    if (!menu.hidden && !menu.contains(event.target) && !button.contains(event.target)) closeMenu(false);
  });
  $("resume-btn").addEventListener("click", resume);

  return {
    // From each snapshot: the pause's end in Unix seconds, or null.
    show(until) {
      const paused = Number.isSafeInteger(until) ? until : null;
      // Past midnight "tomorrow 05:00" reads "05:00".
      if (paused !== null) showText($("pause-text"), `Reminders paused until ${pauseEndText(paused)}`);
      if (paused === pausedUntil) return;
      pausedUntil = paused;
      note.hidden = paused === null;
      if (paused === null) delete doc.body.dataset.paused;
      else doc.body.dataset.paused = "true";
      const tip = paused === null ? "Pause reminders" : "Resume reminders";
      button.dataset.tip = tip;
      button.setAttribute("aria-label", tip);
      button.setAttribute("aria-haspopup", paused === null ? "menu" : "false");
      button.classList.toggle("active", paused !== null);
      if (paused !== null) closeMenu(false);
    },
    closeMenu,
    get menuShown() {
      return !menu.hidden;
    },
  };
}
