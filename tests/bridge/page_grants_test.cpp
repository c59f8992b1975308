// The pages against the table of page calls: every call a page's scripts
// make is granted to its window, and every grant is a call its page makes.
// A page's scripts are its own module and everything it imports, and the
// bridge script every page loads.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "bridge/page_calls.h"

namespace calmora {
namespace {

const std::filesystem::path kPages = CALMORA_PAGES_DIR;

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
}

// The scripts a page runs: those its HTML names and, from each, what it imports.
// "site.js" is made by the program as it serves it, not kept among the pages.
std::set<std::string> scripts_of(std::string_view page) {
    static const std::regex script(R"(<script[^>]*\ssrc="([^"]+)\")");
    static const std::regex import(R"(\bfrom\s+"\./([^"]+)\")");
    std::set<std::string> seen;
    std::vector<std::string> todo = matches(read(kPages / page), script);
    while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        if (name == "site.js" || !seen.insert(name).second) continue;
        for (auto& imported : matches(read(kPages / name), import)) todo.push_back(imported);
    }
    return seen;
}

// Every call in the scripts, by the name it is written with. A call must
// write its name out, so that nothing a page calls escapes this reading.
std::set<std::string> calls_in(const std::set<std::string>& scripts) {
    std::set<std::string> calls;
    for (const auto& name : scripts) {
        const std::string text = read(kPages / name);
        for (auto at = text.find("invoke("); at != std::string::npos; at = text.find("invoke(", at + 1)) {
            if (at >= 9 && text.compare(at - 9, 9, "function ") == 0) continue;  // its definition
            const auto call = text.substr(at + 7);
            if (!call.starts_with("\"")) {
                ADD_FAILURE() << name << ": a call whose name is not written out: invoke(" << call.substr(0, 40);
                continue;
            }
            calls.insert(call.substr(1, call.find('"', 1) - 1));
        }
    }
    return calls;
}

TEST(PageGrants, EachWindowIsGrantedExactlyWhatItsPageCalls) {
    for (const auto& window : kWindowPages) {
        SCOPED_TRACE(std::string(window.label) + " showing " + std::string(window.page));
        const auto scripts = scripts_of(window.page);
        EXPECT_TRUE(scripts.contains("calmora.js"));
        const auto calls = calls_in(scripts);
        EXPECT_FALSE(calls.empty());
        for (const auto& name : calls) {
            const PageCall* entry = find_page_call(name);
            EXPECT_TRUE(entry && granted(*entry, window.label)) << "the page calls " << name << ", not granted";
        }
        for (const auto& entry : page_calls()) {
            if (granted(entry, window.label)) {
                EXPECT_TRUE(calls.contains(std::string(entry.name))) << entry.name << " is granted, never called";
            }
        }
    }
}

// The reading itself: a call hidden behind a name held in a variable, or a
// call in a module the page imports, is seen.
TEST(PageGrants, EveryCallOfEveryImportedScriptIsRead) {
    const auto scripts = scripts_of("index.html");
    for (const char* module : {"main.js", "settings_file.js", "settings_overlay.js", "update_check.js", "title_bar.js",
                               "page_log.js", "format.js"}) {
        EXPECT_TRUE(scripts.contains(module)) << module;
    }
    const auto calls = calls_in(scripts);
    for (const char* name : {"plugin:store|save", "plugin:opener|open_url", "plugin:window|start_dragging", "log_line"}) {
        EXPECT_TRUE(calls.contains(name)) << name;
    }
}

}  // namespace
}  // namespace calmora
