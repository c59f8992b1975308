#pragma once
// The files SQLite opens by name for one database: the database itself and
// its journal, write-ahead log and shared-memory file beside it.

#include <expected>
#include <string>

namespace calmora {

// Refuses a database any of whose files is there but is not a regular file
// (or a link to one): SQLite would block in open() on a FIFO, and fail
// later, if at all, on a socket, a device or a directory. Missing files are
// fine: SQLite makes them. The error names the file and what it is.
std::expected<void, std::string> check_database_files(const std::string& path);

// Whether the database's journal or write-ahead log holds anything: a
// reader that ignores them (`immutable=1`) would then see an old or torn log.
bool has_journal_contents(const std::string& path);

}  // namespace calmora
