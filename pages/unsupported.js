// The notice shown when no idle source works: help link and quit.
import { limitContextMenu } from "./format.js";
import { WEBSITE } from "./site.js";

const { invoke, opener } = window.calmora;

function openSupport(event) {
  event.preventDefault();
  opener.openUrl(WEBSITE).catch(() => {});
}

limitContextMenu();
document.getElementById("support-link").addEventListener("click", openSupport);
document.getElementById("act-support").addEventListener("click", openSupport);
document.getElementById("act-ok").addEventListener("click", () => invoke("quit_app"));
