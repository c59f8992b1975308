import { describe, expect, test } from "vitest";
import { clock, displayedPhase, duration, pauseEndText } from "../../pages/format.js";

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

  // Local times, whatever the machine's zone.
  const at = (...parts) => new Date(2026, ...parts);
  const secs = (date) => date.getTime() / 1000;
  test.each([
    ["later today", at(11, 17, 14, 30), "14:30"],
    ["tomorrow", at(11, 18, 5, 0), "tomorrow 05:00"],
    ["into the new year", at(12, 1, 5, 0), "2027-01-01 05:00"],
  ])("a pause ending %s reads %s", (_, end, text) => expect(pauseEndText(secs(end), at(11, 17, 14, 0))).toBe(text));
  test("a pause ending tomorrow reads so across a month's end", () =>
    expect(pauseEndText(secs(at(11, 1, 5, 0)), at(10, 30, 22, 0))).toBe("tomorrow 05:00"));
});
