// The program's log, where a person reporting a problem finds what went
// wrong on a page.
const { invoke } = window.calmora;

export function log(message) {
  console.log(message);
  // A line that cannot be sent is lost: there is nowhere left to tell.
  invoke("log_line", { message }).catch(() => {});
}

// For a call that failed: what was tried and the program's answer.
export function logFailure(what) {
  return (error) => log(`${what} failed — ${error}`);
}
