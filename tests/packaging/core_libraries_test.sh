#!/usr/bin/env bash
# The core runs all day with every window hidden: it must not load a
# toolkit. No library it loads, directly or through another, may be GTK's,
# GDK's or WebKit's; the window process, which draws, loads them.
#   core_libraries_test.sh CORE WINDOW_PROCESS
set -euo pipefail
toolkit='lib(gtk|gdk|webkit2gtk|javascriptcoregtk|soup)-'
libraries=$(ldd "$1")
if grep -E "$toolkit" <<<"$libraries"; then
  echo "core libraries test: $1 loads the toolkit libraries above" >&2
  exit 1
fi
# The check itself: the window process's list does name them.
grep -qE "$toolkit" <<<"$(ldd "$2")" || { echo "core libraries test: no toolkit found even in $2" >&2; exit 1; }
echo "core libraries test: $(wc -l <<<"$libraries") libraries, none of a toolkit"
