import { describe, expect, test } from "vitest";
import { clock, displayedPhase, duration } from "../../pages/format.js";

describe("formats", () => {
  test.each([
    [0, "00:00"],
    [59, "00:59"],
    [61, "01:01"],
    [6000, "100:00"],
  ])("clock(%i) reads %s", (secs, text) => expect(clock(secs)).toBe(text));

  test.each([
    [0, "0s"],
    [59, "59s"],
    [60, "1m"],
    [3599, "59m"],
    [3600, "1h 0m"],
    [3660, "1h 1m"],
    [59.6, "1m"],
  ])("duration(%d) reads %s", (secs, text) => expect(duration(secs)).toBe(text));

  test.each([
    [{ phase: "active", onBreak: false }, "active"],
    [{ phase: "break", onBreak: true }, "break"],
    [{ phase: "break", onBreak: false }, "overtime"],
  ])("displayed phase of %o is %s", (snap, phase) => expect(displayedPhase(snap)).toBe(phase));
});
