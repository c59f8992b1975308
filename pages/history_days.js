// Local days as the person's calendar has them: a day runs from one local
// midnight to the next, 23 or 25 hours long where the clocks change. The
// core knows only moments; the page names the days it asks about.

const DAY_KINDS = ["week", "month", "halfYear"];
const HALF_YEAR_WEEKS = 26;

// The local midnight that begins the day holding `date`.
export function midnightOf(date) {
  const day = new Date(date);
  day.setHours(0, 0, 0, 0);
  return day;
}

// The midnight `count` days after the one beginning `date`'s day.
export function addDays(date, count) {
  const day = midnightOf(date);
  day.setDate(day.getDate() + count);
  day.setHours(0, 0, 0, 0);
  return day;
}

export const unixSecs = (date) => Math.floor(date.getTime() / 1000);

// Weeks begin on Monday.
export function weekStart(date) {
  const day = midnightOf(date);
  return addDays(day, -((day.getDay() + 6) % 7));
}

function monthStart(date) {
  const day = midnightOf(date);
  day.setDate(1);
  return day;
}

function addMonths(date, count) {
  const day = monthStart(date);
  day.setMonth(day.getMonth() + count);
  return day;
}

// The bars of a period: a bar per day for a week or a month, a bar per week
// for the half year (26 weeks, the last holding `anchor`).
function barStarts(kind, anchor) {
  if (kind === "week") {
    const start = weekStart(anchor);
    return Array.from({ length: 8 }, (_, i) => addDays(start, i));
  }
  if (kind === "month") {
    const start = monthStart(anchor);
    const end = addMonths(start, 1);
    const starts = [];
    for (let day = start; day <= end; day = addDays(day, 1)) starts.push(day);
    return starts;
  }
  const last = weekStart(anchor);
  return Array.from({ length: HALF_YEAR_WEEKS + 1 }, (_, i) => addDays(last, 7 * (i - HALF_YEAR_WEEKS + 1)));
}

// The period of `kind` holding `anchor`: its bars' boundaries (one more
// than its bars), and the period before it.
export function period(kind, anchor) {
  if (!DAY_KINDS.includes(kind)) throw new Error(`no period "${kind}"`);
  const bounds = barStarts(kind, anchor);
  const end = bounds[bounds.length - 1];
  // A half year is named by its last week: the next one ends 26 weeks on.
  const nextAnchor = kind === "halfYear" ? addDays(end, 7 * (HALF_YEAR_WEEKS - 1)) : end;
  return {
    kind,
    bounds,
    start: bounds[0],
    end,
    previous: () => period(kind, addDays(bounds[0], -1)),
    next: () => period(kind, nextAnchor),
  };
}

// How many days of the period have begun by `now`: the days an average
// is taken over (a whole period once it is past).
export function daysBegun(p, now) {
  let days = 0;
  for (let day = p.start; day < p.end && day <= now; day = addDays(day, 1)) days += 1;
  return days;
}
