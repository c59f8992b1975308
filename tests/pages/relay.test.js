// The relay between a page and the native bridge, with the page's side of
// the bridge: every call gets its answer, a malformed one a refusal.
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { expect, test } from "vitest";
import { readPage, settle } from "./fake_core.js";

const RELAY = readFileSync(new URL("../../src/shell/relay.js", import.meta.url), "utf8");

// A page with the relay and calmora.js, and a native handler that answers
// as the program does: a value, or a refusal as an error.
function page(handler) {
  const dom = new JSDOM("<!doctype html><body></body>", { runScripts: "outside-only" });
  const messages = [];
  dom.window.webkit = {
    messageHandlers: {
      calmora: {
        postMessage: async (message) => {
          messages.push(message);
          return handler(JSON.parse(message));
        },
      },
    },
  };
  dom.window.eval(RELAY);
  dom.window.eval(readPage("calmora.js"));
  const replies = [];
  dom.window.document.addEventListener("calmora:reply", (event) => replies.push(JSON.parse(event.detail)));
  return { dom, messages, replies, invoke: (...args) => dom.window.calmora.invoke(...args) };
}

test("an answer resolves the call and a refusal rejects it with its text", async () => {
  const bridge = page(({ cmd }) => {
    if (cmd === "get_version") return "1.0.2";
    throw new Error("command nope not found");
  });
  await expect(bridge.invoke("get_version")).resolves.toBe("1.0.2");
  await expect(bridge.invoke("nope")).rejects.toBe("command nope not found");
  expect(bridge.messages.map((m) => JSON.parse(m).cmd)).toEqual(["get_version", "nope"]);
});

test("arguments JSON cannot carry reject the call at once", async () => {
  const bridge = page(() => null);
  const cycle = {};
  cycle.self = cycle;
  await expect(bridge.invoke("log_line", { message: 1n })).rejects.toThrow(/BigInt/);
  await expect(bridge.invoke("log_line", cycle)).rejects.toThrow(/circular/);
  expect(bridge.messages).toEqual([]);
  await expect(bridge.invoke("get_state")).resolves.toBeNull(); // later calls still work
});

test.each([
  ["not a string", { id: 4 }, null],
  ["not JSON, no id", "cmd=quit_app", null],
  ["an id that is not a number", JSON.stringify({ id: "4", cmd: "quit_app" }), null],
])("a call the relay cannot read is refused, not dropped: %s", async (_, detail, id) => {
  const bridge = page(() => "ran");
  const { document, CustomEvent } = bridge.dom.window;
  document.dispatchEvent(new CustomEvent("calmora:call", { detail }));
  await settle();
  expect(bridge.replies).toEqual([{ id, ok: false, error: "malformed bridge call" }]);
  expect(bridge.messages).toEqual([]);
});

test("a broken message with its id goes to the program, whose refusal answers it", async () => {
  const bridge = page(() => "ran");
  bridge.dom.window.webkit.messageHandlers.calmora.postMessage = async () => {
    throw new Error("malformed bridge call");
  };
  const { document, CustomEvent } = bridge.dom.window;
  document.dispatchEvent(new CustomEvent("calmora:call", { detail: '{"id":9,"cmd":' }));
  await settle();
  expect(bridge.replies).toEqual([{ id: 9, ok: false, error: "malformed bridge call" }]);
});
