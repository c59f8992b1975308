// WebKit hears of no pointer leaving a window that hides, so a window shown
// again would keep the hover of where the pointer last was: the ✕ that hid
// it lit, its tip shown. Hidden or shown, the page takes the pointer as
// away until it moves over the page again; the style sheet draws no hover then.
export function forgetPointerOnVisibility(doc = document) {
  doc.addEventListener("visibilitychange", () => {
    doc.body.dataset.pointer = "away";
  });
  doc.addEventListener("mousemove", () => {
    if (doc.body.dataset.pointer) delete doc.body.dataset.pointer;
  });
}
