// The figures of the history: a period's screen time, average and change,
// and one day's strip and summary, from the core's totals and rows.

// Screen time is time at the computer: active and overtime.
export const screenSecs = (totals) => totals.activeSecs + totals.overtimeSecs;

const sum = (values) => values.reduce((a, b) => a + b, 0);

// The period's screen time, its average per begun day, and the change of
// that average against the period before (null with nothing to compare).
export function periodFigures(totals, days, previousTotals, previousDays) {
  const total = sum(totals.map(screenSecs));
  const average = days > 0 ? total / days : 0;
  const previousAverage = previousDays > 0 ? sum(previousTotals.map(screenSecs)) / previousDays : 0;
  const change = previousAverage > 0 ? (average - previousAverage) / previousAverage : null;
  const breaks = sum(totals.map((day) => day.breakSecs));
  return { total, average, change, breaks };
}

// A gap between two rows longer than this was time away from the program.
const GAP_SECS = 60;

// The longest run of active and overtime rows with no break row, and no
// gap, between them.
function longestStretch(rows) {
  let best = 0;
  let run = 0;
  let lastEnd = null;
  for (const row of rows) {
    if (row.phase === "break" || (lastEnd !== null && row.started - lastEnd > GAP_SECS)) {
      best = Math.max(best, run);
      run = 0;
    }
    if (row.phase === "active" || row.phase === "overtime") run += Math.max(0, row.duration);
    lastEnd = row.ended;
  }
  return Math.max(best, run);
}

// What happened to the break window that day.
function breakWindow(events) {
  const counts = { shown: 0, postponed: { 10: 0, 20: 0, 30: 0, other: 0 }, dismissed: 0, breaks: 0 };
  for (const { event, minutes } of events) {
    if (event === "shown") counts.shown += 1;
    else if (event === "dismissed") counts.dismissed += 1;
    else if (event === "break") counts.breaks += 1;
    else if (event === "postponed") counts.postponed[minutes in counts.postponed ? minutes : "other"] += 1;
  }
  return counts;
}

// One day from its rows (oldest first) and break-window events: the strip's
// segments as fractions of the day, and the summary. The day's first start
// and last end are within the day; the sums are the rows' as stored, as the
// day's bar and the main page's totals have them.
export function dayFigures(rows, events, dayStart, dayEnd) {
  const length = dayEnd - dayStart;
  const segments = rows
    .filter((row) => row.ended > row.started)
    .map((row) => {
      const from = Math.max(row.started, dayStart);
      const to = Math.min(row.ended, dayEnd);
      return { phase: row.phase, from: (from - dayStart) / length, to: (to - dayStart) / length };
    })
    .filter((segment) => segment.to > segment.from);
  const of = (phase) => rows.filter((row) => row.phase === phase);
  return {
    segments,
    dayEnd,
    firstStart: rows.length ? Math.max(dayStart, Math.min(...rows.map((row) => row.started))) : null,
    lastEnd: rows.length ? Math.min(dayEnd, Math.max(...rows.map((row) => row.ended))) : null,
    screen: sum([...of("active"), ...of("overtime")].map((row) => row.duration)),
    sessions: of("active").length,
    breaks: of("break").length,
    breakSecs: sum(of("break").map((row) => row.duration)),
    longestStretch: longestStretch(rows),
    breakWindow: breakWindow(events),
  };
}
