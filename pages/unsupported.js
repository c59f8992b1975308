// The notice shown when no idle source works: help link and quit.
import { limitContextMenu } from "./format.js";
import { logFailure } from "./page_log.js";
import { WEBSITE } from "./site.js";

const { invoke } = window.calmora;

function openSupport(event) {
  event.preventDefault();
  invoke("plugin:opener|open_url", { url: WEBSITE }).catch(logFailure(`unsupported page: opening ${WEBSITE}`));
}

limitContextMenu();
// The address lives only in site.js, so the link is filled in from there.
const link = document.getElementById("support-link");
link.href = WEBSITE;
link.textContent = new URL(WEBSITE).hostname;
link.addEventListener("click", openSupport);
document.getElementById("act-support").addEventListener("click", openSupport);
document
  .getElementById("act-ok")
  .addEventListener("click", () => invoke("quit_app").catch(logFailure("unsupported page: quitting")));
