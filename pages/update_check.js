// The once-per-start update check and its notice.
export function updateNotice(doc = document) {
  const overlay = doc.getElementById("update-overlay");
  return {
    get isShown() {
      return !overlay.hidden;
    },
    hide() {
      overlay.hidden = true;
    },
    // The check arrives with the update notice; until then there is nothing
    // to ask, and the installed version is kept for it.
    async check(installedVersion) {
      void installedVersion;
    },
  };
}
