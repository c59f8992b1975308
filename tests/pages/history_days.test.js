import { describe, expect, test } from "vitest";

// The days of a zone whose clocks change: set before any date is made.
process.env.TZ = "Europe/Berlin";
const { addDays, daysBegun, midnightOf, period, unixSecs, weekStart } = await import("../../pages/history_days.js");

const at = (text) => new Date(text); // local time, as written
const hours = (a, b) => (unixSecs(b) - unixSecs(a)) / 3600;

describe("local days", () => {
  test.each([
    ["the spring change", "2026-03-29T12:00", 23],
    ["the autumn change", "2026-10-25T12:00", 25],
    ["an ordinary day", "2026-06-10T12:00", 24],
  ])("%s: a day runs from midnight to midnight", (_, when, length) => {
    const day = midnightOf(at(when));
    expect(day.getHours()).toBe(0);
    expect(hours(day, addDays(day, 1))).toBe(length);
  });

  test("weeks begin on Monday, also across a change of the clocks", () => {
    const monday = weekStart(at("2026-03-29T23:30"));
    expect(monday).toEqual(at("2026-03-23T00:00"));
    expect(weekStart(monday)).toEqual(monday);
  });
});

describe("periods", () => {
  test.each([
    ["week", "2026-03-25T09:00", 8, "2026-03-23T00:00", "2026-03-30T00:00"],
    ["month", "2026-02-14T09:00", 29, "2026-02-01T00:00", "2026-03-01T00:00"],
    ["month", "2026-10-31T23:59", 32, "2026-10-01T00:00", "2026-11-01T00:00"],
    ["halfYear", "2026-12-16T09:00", 27, "2026-06-22T00:00", "2026-12-21T00:00"],
  ])("a %s holding %s has its bars' boundaries at local midnights", (kind, anchor, count, start, end) => {
    const p = period(kind, at(anchor));
    expect(p.bounds).toHaveLength(count);
    expect(p.start).toEqual(at(start));
    expect(p.end).toEqual(at(end));
    for (const bound of p.bounds) {
      expect(bound.getHours()).toBe(0);
      expect(unixSecs(bound) % 900).toBe(0); // on the core's quarter hours
    }
    const previous = p.previous();
    expect(previous.end).toEqual(p.start);
    expect(previous.next().start).toEqual(p.start);
  });

  test("the bars of a week with a change of the clocks are 23 and 25 hours where it changes", () => {
    const spring = period("week", at("2026-03-29T12:00")).bounds;
    expect(hours(spring[6], spring[7])).toBe(23);
    const autumn = period("week", at("2026-10-25T12:00")).bounds;
    expect(hours(autumn[6], autumn[7])).toBe(25);
  });

  test("an average is over the days begun", () => {
    const week = period("week", at("2026-12-16T10:00"));
    expect(daysBegun(week, at("2026-12-16T10:00"))).toBe(3);
    expect(daysBegun(week.previous(), at("2026-12-16T10:00"))).toBe(7);
    expect(daysBegun(week.next(), at("2026-12-16T10:00"))).toBe(0);
    expect(daysBegun(period("halfYear", at("2026-12-16T10:00")), at("2026-12-16T10:00"))).toBe(25 * 7 + 3);
  });

  test("an unknown kind is refused", () => {
    expect(() => period("fortnight", new Date())).toThrow('no period "fortnight"');
  });
});
