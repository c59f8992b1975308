/*
 * Walks the text one character at a time, copying what is printable and writing the rest as ASCII
 * escapes, so the result holds no raw control character.
 */
#include "base/outside_text.h"

#include <glib.h>

#include <cstdio>

namespace calmora {

namespace {

std::string hex_escape(const char* form, unsigned value) {
    char out[8];
    std::snprintf(out, sizeof out, form, value);
    return out;
}

std::string escaped(gunichar c) {
    switch (c) {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return c < 0x80 ? hex_escape("\\x%02x", c) : hex_escape("\\u%04x", c);
    }
}

}  // namespace

std::string escape_outside_text(std::string_view text, std::size_t max_bytes) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const char* p = text.data() + at;
        const gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(text.size() - at));
        // GLib reports an invalid or cut-off sequence as one of the two highest values; stepping
        // one byte then lets the next valid character be found.
        const std::size_t length =
            c >= 0xfffffffe ? 1 : static_cast<std::size_t>(g_utf8_next_char(p) - p);  // not UTF-8: one byte
        // The limit counts input bytes, so the escaped result can be longer: one ESC byte becomes
        // the four characters "\x1b".
        if (at + length > max_bytes) break;
        if (c >= 0xfffffffe) out += hex_escape("\\x%02x", static_cast<unsigned char>(*p));
        else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) out += escaped(c);
        else out.append(p, length);
        at += length;
    }
    return out;
}

std::string shown_path(const std::filesystem::path& path) { return escape_outside_text(path.native(), kMaxPathBytes); }

}  // namespace calmora
