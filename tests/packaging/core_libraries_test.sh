#!/usr/bin/env bash
# The line between the two processes, read from what was built. The core
# runs all day with every window hidden: no library it loads, directly or
# through another, may be GTK's, GDK's or WebKit's. The window process
# draws, and nothing more: it needs no SQLite of its own (WebKit brings its
# own copy for its storage) and links none of the core's rooms, only what
# both sides speak.
#   core_libraries_test.sh CORE WINDOW_PROCESS WINDOW_PROCESS_LINK_LINE
set -euo pipefail
toolkit='lib(gtk|gdk|webkit2gtk|javascriptcoregtk|soup)-'
libraries=$(ldd "$1")
if grep -E "$toolkit" <<<"$libraries"; then
  echo "core libraries test: $1 loads the toolkit libraries above" >&2
  exit 1
fi
windows=$(ldd "$2")
# The check itself: the window process's list does name them.
grep -qE "$toolkit" <<<"$windows" || { echo "core libraries test: no toolkit found even in $2" >&2; exit 1; }
if readelf -d "$2" | grep -E 'NEEDED.*libsqlite3'; then
  echo "core libraries test: $2 needs SQLite, which only the core uses" >&2
  exit 1
fi
core_rooms='libcalmora_(engine|db|idle|bridge|core|tray)\.a'
if grep -oE "$core_rooms" "$3"; then
  echo "core libraries test: $2 links the core's rooms above" >&2
  exit 1
fi
grep -q 'libcalmora_link\.a' "$3" || { echo "core libraries test: $3 is not the window process's link line" >&2; exit 1; }
echo "core libraries test: $(wc -l <<<"$libraries") libraries, none of a toolkit; the window process links no core room"
