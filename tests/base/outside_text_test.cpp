/*
 * Checks that text is made fit to show on one line. Control characters and bytes that are not
 * UTF-8 come out as visible escapes, other text passes unchanged, and escape_outside_text stops at
 * 256 bytes where shown_path lets a much longer path through.
 */
#include "base/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace calmora {
namespace {

TEST(OutsideText, ControlCharactersAreEscapedAndLengthIsCapped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"GNOME:Unity", "GNOME:Unity"},
        {"Ünïcødé ✓", "Ünïcødé ✓"},
        {"GNOME\n[2026-12-16 04:00:00.000] [calmora] forged", "GNOME\\n[2026-12-16 04:00:00.000] [calmora] forged"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"del\x7f", "del\\x7f"},
        {"next\xc2\x85line", "next\\u0085line"},
        {"bad\xff utf8", "bad\\xff utf8"},
        {std::string(300, 'a'), std::string(256, 'a')},
        // A character that would cross the cap is left out whole.
        {std::string(255, 'a') + "é", std::string(255, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escape_outside_text(c.text), c.shown);
    }
}

TEST(OutsideText, PathsAreEscapedWholeUpToAPathsLength) {
    EXPECT_EQ(shown_path("/data\n[2026-12-16 04:00:00.000] [calmora] forged/com.calmora.app"),
              "/data\\n[2026-12-16 04:00:00.000] [calmora] forged/com.calmora.app");
    // 1 + 1000 + 11 = 1012 bytes, far past the 256 at which escape_outside_text cuts.
    const std::string deep = "/" + std::string(1000, 'd') + "/calmora.db";
    EXPECT_EQ(shown_path(deep), deep);
}

}  // namespace
}  // namespace calmora
