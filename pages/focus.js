// Keyboard focus that stays where a person can see it. Tab and Shift+Tab
// wrap around the controls in view instead of leaving the page, and while a
// dialog is open they stay inside it: everything behind it is inert, focus
// starts in it and goes back to what opened it when it closes.

const CONTROLS = "button, input, select, textarea, a[href], [tabindex]:not([tabindex='-1'])";

// What Tab can reach in `scope` now: drawn, and neither hidden nor inert.
export function reachable(scope) {
  return [...scope.querySelectorAll(CONTROLS)].filter(
    (control) => !control.disabled && !control.closest("[hidden], [inert]") && drawn(control),
  );
}

function drawn(control) {
  const view = control.ownerDocument.defaultView;
  return control.getClientRects().length > 0 && view.getComputedStyle(control).visibility !== "hidden";
}

// The dialog open now, if any, holds the keyboard; otherwise the page does.
export function wrapTab(doc = document) {
  doc.addEventListener("keydown", (event) => {
    if (event.key !== "Tab" || event.ctrlKey || event.altKey || event.metaKey) return;
    const dialog = doc.querySelector(".overlay:not([hidden]) [role='dialog']");
    const controls = reachable(dialog ?? doc.body);
    if (controls.length === 0) return;
    const at = controls.indexOf(doc.activeElement);
    const last = controls.length - 1;
    const next = event.shiftKey ? (at <= 0 ? last : null) : at === -1 || at === last ? 0 : null;
    if (next === null) return;
    event.preventDefault();
    controls[next].focus();
  });
}

// `overlay` as a modal dialog: call `opened` once it shows and `closed` once
// it hides. Focus starts on its control marked data-first-focus. While it is
// open the page says so on its body: the program then keeps the page, with
// what was typed in it, while its window is hidden.
export function modal(overlay, doc = document) {
  let returnTo = null;
  const behind = () => [...doc.body.children].filter((element) => element !== overlay);
  return {
    opened() {
      returnTo = doc.activeElement;
      doc.body.dataset.dialog = "open";
      for (const element of behind()) element.setAttribute("inert", "");
      (overlay.querySelector("[data-first-focus]") ?? reachable(overlay)[0])?.focus();
    },
    closed() {
      delete doc.body.dataset.dialog;
      for (const element of behind()) element.removeAttribute("inert");
      returnTo?.focus?.();
      returnTo = null;
    },
  };
}
