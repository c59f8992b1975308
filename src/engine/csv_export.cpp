#include "engine/csv_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/data_folder.h"
#include "base/log.h"
#include "base/outside_text.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "db/history.h"

namespace calmora {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kHeader = "phase,started,ended,duration_secs\n";

// How long the export waits for another program's lock on the log (the
// running copy's writer holds one only briefly) before it gives up: nothing
// is printed rather than rows that may not be all of them.
constexpr auto kLockWait = std::chrono::seconds(5);

// RFC 4180: a field with a comma, a quote or a line break goes in quotes,
// its quotes doubled. The program's own phase names never need it.
void append_field(std::string& line, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (const char c : field) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

}  // namespace

std::string local_iso8601(int64_t unix_secs) {
    const auto when = static_cast<std::time_t>(unix_secs);
    std::tm local{};
    char text[64];
    if (when != unix_secs || !localtime_r(&when, &local) ||
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) {
        return std::to_string(unix_secs);
    }
    const long offset = local.tm_gmtoff;
    const long magnitude = offset < 0 ? -offset : offset;
    char zone[48];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    return std::string(text) + zone;
}

std::expected<void, std::string> write_csv(PhaseLog& log, const std::function<bool(std::string_view)>& out) {
    std::string chunk(kHeader);
    bool written = true;
    auto rows = each_phase(log, [&](const LoggedPhase& row) {
        if (!written) return;
        append_field(chunk, row.phase);
        chunk += ',' + local_iso8601(row.started) + ',' + local_iso8601(row.ended) + ',' +
                 std::to_string(row.duration) + '\n';
        if (chunk.size() >= kChunk) {
            written = out(chunk);
            chunk.clear();
        }
    });
    if (!rows) return rows;
    if (!written || !out(chunk)) return std::unexpected("write failed");
    return {};
}

std::expected<void, std::string> export_csv_to(PhaseLog& log, const std::filesystem::path& path) {
    const auto part = std::filesystem::path(path) += ".part";
    UniqueFd file(open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file) return std::unexpected(log_format("could not write {}: {}", shown_path(part), std::strerror(errno)));
    auto written = write_csv(log, [&](std::string_view chunk) { return write_all(file.get(), chunk); });
    std::error_code error;
    if (written && fsync(file.get()) != 0) written = std::unexpected(std::strerror(errno));
    if (written) std::filesystem::rename(part, path, error);
    if (written && error) written = std::unexpected(error.message());
    if (!written) std::filesystem::remove(part, error);
    return written;
}

int export_csv_to_stdout() {
    const auto path = phase_log_path(app_data_dir());
    if (!path) {
        logf("export: no data folder ({})", path.error());
        return 1;
    }
    const auto to_stdout = [](std::string_view text) { return write_all(STDOUT_FILENO, text); };
    std::error_code error;
    if (!std::filesystem::exists(*path, error)) {
        // Nothing logged yet: the header alone.
        return to_stdout(kHeader) ? 0 : 1;
    }
    auto log = PhaseLog::open_read_only(path->string(), kLockWait);
    if (!log) {
        logf("export: could not read {}: {} — nothing exported", shown_path(*path), log.error());
        return 1;
    }
    // The rows come from one read of the log: a lock taken after the open is
    // waited for as above, and fails before the first line goes out.
    if (auto written = write_csv(*log, to_stdout); !written) {
        logf("export: {}", written.error());
        return 1;
    }
    return 0;
}

}  // namespace calmora
