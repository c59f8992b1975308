import { describe, expect, test } from "vitest";

import { summaryLines } from "../../pages/history_day.js";
import { dayFigures, periodFigures } from "../../pages/history_figures.js";

const totals = (activeSecs, overtimeSecs, breakSecs = 0, activeSessions = 0) => ({
  activeSecs,
  overtimeSecs,
  breakSecs,
  activeSessions,
});

describe("period figures", () => {
  test.each([
    ["two days against a quieter week", [totals(3600, 600, 900), totals(1800, 0, 300)], 2, [totals(3600, 0)], 7, 3000, 3000 / (3600 / 7) - 1, 1200],
    ["a history that begins now", [totals(600, 0)], 1, [], 0, 600, null, 0],
    ["an empty history", [], 0, [], 0, 0, null, 0],
  ])("%s", (_, current, days, previous, previousDays, average, change, breaks) => {
    const figures = periodFigures(current, days, previous, previousDays);
    expect(figures.average).toBeCloseTo(average);
    expect(figures.breaks).toBe(breaks);
    if (change === null) expect(figures.change).toBeNull();
    else expect(figures.change).toBeCloseTo(change);
  });
});

describe("one day", () => {
  const start = 1_000_000;
  const end = start + 86_400;
  const row = (phase, from, to) => ({ phase, started: start + from, ended: start + to, duration: to - from });
  const rows = [
    row("active", 3600, 5400),
    row("overtime", 5400, 6000),
    row("break", 6000, 6300),
    row("active", 6300, 9000),
    row("active", 9600, 9700), // after a gap of ten minutes: a stretch of its own
    row("overtime", 9700, 9650), // a clock set back: no segment, counted as stored
    row("active", 86_000, 87_000), // runs past midnight: cut at the day's end
  ];
  const events = [
    { at: start + 5400, event: "shown", minutes: null },
    { at: start + 5410, event: "postponed", minutes: 10 },
    { at: start + 5700, event: "shown", minutes: null },
    { at: start + 5710, event: "postponed", minutes: 30 },
    { at: start + 5900, event: "dismissed", minutes: null },
    { at: start + 6000, event: "break", minutes: null },
  ];

  test("the strip holds each phase where it was, cut to the day", () => {
    const { segments } = dayFigures(rows, events, start, end);
    expect(segments).toHaveLength(6);
    expect(segments[0]).toEqual({ phase: "active", from: 3600 / 86_400, to: 5400 / 86_400 });
    expect(segments.at(-1)).toEqual({ phase: "active", from: 86_000 / 86_400, to: 1 });
  });

  test("the summary counts the rows as stored", () => {
    const day = dayFigures(rows, events, start, end);
    expect(day.firstStart).toBe(start + 3600);
    expect(day.lastEnd).toBe(end); // the last row runs past midnight
    expect(day.screen).toBe(1800 + 600 + 2700 + 100 - 50 + 1000);
    expect(day.sessions).toBe(4);
    expect(day.breaks).toBe(1);
    expect(day.breakSecs).toBe(300);
    expect(day.longestStretch).toBe(2700);
    expect(day.breakWindow).toEqual({ shown: 2, postponed: { 10: 1, 20: 0, 30: 1, other: 0 }, dismissed: 1, breaks: 1 });
  });

  test("a phase begun the night before starts the day at its midnight", () => {
    const day = dayFigures([row("active", -600, 1200)], [], start, end);
    expect(day.firstStart).toBe(start);
    expect(day.lastEnd).toBe(start + 1200);
  });

  test("a day whose last session runs past midnight ends at 24:00", () => {
    const midnight = new Date(2026, 2, 24).getTime() / 1000;
    const next = new Date(2026, 2, 25).getTime() / 1000;
    const at = (from, to) => ({ phase: "active", started: from, ended: to, duration: to - from });
    const day = dayFigures([at(midnight + 9 * 3600, midnight + 10 * 3600), at(next - 600, next + 1200)], [], midnight, next);
    expect(summaryLines(day)[0]).toEqual(["First start – last end", "09:00 – 24:00"]);
  });

  test("a day without rows has nothing to show", () => {
    const day = dayFigures([], [], start, end);
    expect(day).toMatchObject({ segments: [], firstStart: null, lastEnd: null, screen: 0, sessions: 0, longestStretch: 0 });
  });
});
