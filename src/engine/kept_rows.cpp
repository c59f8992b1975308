/*
 * Turns rows the exit could not store into tab-separated text beside the phase log, and back into
 * log rows. keep_rows reads what the file already holds, appends the new rows and rewrites the
 * whole file; write_kept_rows stores the lot in one transaction and deletes the file once that is
 * committed. Both read through read_kept, which takes all or nothing: one malformed line refuses
 * the whole file, and a refused file is neither overwritten nor removed.
 */
#include "engine/kept_rows.h"

#include <charconv>
#include <optional>
#include <ranges>
#include <string_view>

#include "base/log.h"
#include "base/outside_text.h"
#include "base/regular_file.h"
#include "base/write_atomically.h"
#include "db/history.h"
#include "engine/phase_writer.h"

namespace calmora {

namespace {

// A few days' exits at most; anything longer is not the program's.
constexpr std::size_t kMaxKeptBytes = 1024 * 1024;
// add_line accepts these event names alone, while lines_of writes whatever name it is given. An
// event with a name not listed here would make the whole file unreadable at the next start, so a
// new kind of event needs its name here too.
constexpr std::string_view kEventNames[] = {"shown", "postponed", "dismissed", "break", "eye_break", "eye_break_idle"};

// One line per row, fields parted by tabs; "-" for a number that is not there:
//   phase <name> <started> <ended> <row id>
//   event <at> <event> <minutes>
std::string optional_number(const std::optional<int64_t>& number) { return number ? std::to_string(*number) : "-"; }

// Field order and count must match what add_line expects: five for a phase, four for an event. The
// newline after each row, the last included, is how parse tells a whole file from one cut short.
std::string lines_of(const KeptRows& rows) {
    std::string text;
    for (const auto& row : rows.phases) {
        text += log_format("phase\t{}\t{}\t{}\t{}\n", logical_phase_name(row.phase), row.started, row.ended,
                           optional_number(row.row_id));
    }
    for (const auto& event : rows.events) {
        text += log_format("event\t{}\t{}\t{}\n", event.at, event.event, optional_number(event.minutes));
    }
    return text;
}

std::optional<int64_t> number(std::string_view text) {
    int64_t value = 0;
    // from_chars stops at the first character that is not a digit, so the end is compared as well:
    // "12x" is refused, not read as 12. Empty text and a number too large for 64 bits come back as
    // errors; a leading minus is accepted.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "-" is none; anything else must be a number.
std::optional<std::optional<int64_t>> optional_number(std::string_view text) {
    // The outer optional says whether the field is well formed, the inner one whether it holds a
    // number. "-" gives a filled outer with an empty inner, "7" fills both, and "x" leaves the
    // outer empty.
    if (text == "-") return std::optional<int64_t>{};
    if (const auto value = number(text)) return value;
    return std::nullopt;
}

bool add_line(KeptRows& rows, std::string_view line) {
    std::vector<std::string_view> fields;
    // The split keeps empty fields, so a missing or extra tab changes the count and the line is
    // refused.
    for (const auto field : std::views::split(line, '\t')) fields.emplace_back(field.begin(), field.end());
    if (fields.size() == 5 && fields[0] == "phase") {
        const auto phase = logical_phase_named(fields[1]);
        const auto started = number(fields[2]), ended = number(fields[3]);
        const auto row_id = optional_number(fields[4]);
        // `!row_id` is true for a malformed field only; "-" passes. A phase that ends in the
        // second it started is accepted, one that ends earlier is not.
        if (!phase || !started || !ended || !row_id || *ended < *started) return false;
        rows.phases.push_back({*phase, *started, *ended, *row_id});
        return true;
    }
    if (fields.size() == 4 && fields[0] == "event") {
        const auto at = number(fields[1]);
        const auto minutes = optional_number(fields[3]);
        if (!at || !minutes || std::ranges::find(kEventNames, fields[2]) == std::end(kEventNames)) return false;
        rows.events.push_back({*at, std::string(fields[2]), *minutes});
        return true;
    }
    return false;
}

std::optional<KeptRows> parse(std::string_view text) {
    KeptRows rows;
    if (!text.empty() && !text.ends_with('\n')) return std::nullopt;
    // The last newline is dropped first, as the split would otherwise yield an empty final line
    // that add_line refuses. Empty text gives no lines and so no rows, which is not an error.
    for (const auto line : std::views::split(text.substr(0, text.empty() ? 0 : text.size() - 1), '\n')) {
        if (!add_line(rows, std::string_view(line.begin(), line.end()))) return std::nullopt;
    }
    return rows;
}

// The file's rows, or why they cannot be taken; none without a file.
std::expected<std::optional<KeptRows>, std::string> read_kept(const std::filesystem::path& path) {
    const auto text = read_regular_file(path, kMaxKeptBytes);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::nullopt;
    // The limit is inclusive: a file of exactly 1,048,576 bytes is still parsed.
    if ((*text)->size() > kMaxKeptBytes) return std::unexpected(log_format("larger than {} bytes", kMaxKeptBytes));
    auto rows = parse(**text);
    if (!rows) return std::unexpected("not rows this program kept");
    return rows;
}

// Any failure after BEGIN returns with the transaction still open, so the caller must roll back.
// IMMEDIATE takes the write lock at once: a database held by another writer fails here, before any
// row is stored.
std::expected<void, std::string> store_all(PhaseLog& db, const KeptRows& rows) {
    if (!db.exec("BEGIN IMMEDIATE")) return std::unexpected(db.error_text());
    for (const auto& row : rows.phases) {
        if (auto stored = store_row(db, row); !stored) return std::unexpected(stored.error());
    }
    for (const auto& event : rows.events) {
        if (auto stored = log_event(db, event); !stored) return std::unexpected(stored.error());
    }
    if (!db.exec("COMMIT")) return std::unexpected(db.error_text());
    return {};
}

}  // namespace

std::filesystem::path kept_rows_path(const std::filesystem::path& log_path) {
    auto path = log_path;
    // `+=` extends the file name itself; `/=` would make a path below the log file.
    return path += ".unwritten";
}

void keep_rows(const std::filesystem::path& log_path, const KeptRows& rows) {
    const auto path = kept_rows_path(log_path);
    // Read before writing, because the write replaces the file. When the earlier rows cannot be
    // read the file is left alone, and the new rows are given up and counted in the log.
    auto earlier = read_kept(path);
    if (!earlier) {
        logf("exit flush: lost {} row(s): {} holds rows that cannot be read ({})",
             rows.phases.size() + rows.events.size(), shown_path(path), earlier.error());
        return;
    }
    KeptRows all = earlier->value_or(KeptRows{});
    // Earlier rows stay in front, so the file keeps its rows in the order of the exits that left
    // them.
    all.phases.insert(all.phases.end(), rows.phases.begin(), rows.phases.end());
    all.events.insert(all.events.end(), rows.events.begin(), rows.events.end());
    if (auto written = write_atomically(path, lines_of(all), 0600); !written) {
        logf("exit flush: lost {} row(s): could not keep them in {} — {}", rows.phases.size() + rows.events.size(),
             shown_path(path), written.error());
        return;
    }
    logf("exit flush: kept {} row(s) in {} for the next start", rows.phases.size() + rows.events.size(),
         shown_path(path));
}

void write_kept_rows(PhaseLog& db, const std::filesystem::path& log_path) {
    const auto path = kept_rows_path(log_path);
    const auto rows = read_kept(path);
    if (!rows) {
        logf("kept rows: {} left as it is: {}", shown_path(path), rows.error());
        return;
    }
    // No file is the ordinary case, and is passed over without a log line.
    if (!*rows) return;
    if (auto stored = store_all(db, **rows); !stored) {
        // Undoes the rows stored before the failure. The file stays and is read again at the next
        // start, which would otherwise add those rows twice.
        db.exec("ROLLBACK");
        logf("kept rows: could not write the rows kept at the last exit — {}; they stay in {}", stored.error(),
             shown_path(path));
        return;
    }
    std::error_code removed;
    // Removed only after the commit, so a failed transaction still has its rows on disk. The
    // error_code overload reports a failure instead of throwing.
    std::filesystem::remove(path, removed);
    if (removed) logf("kept rows: written, but {} could not be removed — {}", shown_path(path), removed.message());
    logf("kept rows: wrote {} row(s) kept at the last exit", (*rows)->phases.size() + (*rows)->events.size());
}

}  // namespace calmora
