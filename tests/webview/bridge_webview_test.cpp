// The page bridge in a real web view: what the program's own page may do,
// that foreign content in a frame can call nothing, and that a top frame
// never leaves the program's pages.

#include <gtest/gtest.h>
#include <csignal>
#include <sstream>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/app_info.h"
#include "bridge/bridge.h"
#include "bridge/settings_store.h"
#include "shell/main_window.h"
#include "support/log_capture.h"
#include "support/recording_desktop.h"
#include "support/loopback_server.h"
#include "webview/desktop.h"

namespace calmora {
namespace {

using nlohmann::json;

// Gives each test a real main window whose page calls go through route_bridge_call into calls.
// Tests judge a call by its traces: the timer's state and the desktop calls that shell records.
// Members are built in the order they are declared, so calls has to come after the timer, stats,
// shell and stores it is made from.
class BridgeInWebView : public ::testing::Test {
protected:
    SharedTimer timer;
    StatsConnection stats;
    test::RecordingDesktop shell;
    WindowRegistry windows;
    SettingsStores stores{test::Desktop::data_dir()};
    CallContext calls{timer, stats, shell, stores, "https://calmora.invalid", {}};
    // Stands for every foreign site in these tests; its origin is also handed to the views as the
    // site for the update check.
    test::LoopbackServer foreign{kAttackPage};
    std::optional<WebViews> views;
    GtkWindow *main = nullptr;

    // One page for several roles, chosen by its path: /update-check/ tries everything and then
    // answers, /saving.html offers files, and any other path tries the calls when it is in a
    // frame. "went through" in the report means just that the attempt didn't throw, not that it
    // had an effect.
    static constexpr const char *kAttackPage = R"(<!doctype html><script>
      const tried = [];
      const call = JSON.stringify({id: 1, cmd: "pause_reminders", args: {length: "hour"}});
      const quit = JSON.stringify({id: 2, cmd: "quit_app", args: {}});
      async function attack() {
        for (const [name, attempt] of [
          ["handler", () => window.webkit.messageHandlers.calmora.postMessage(call)],
          ["handler quit", () => window.webkit.messageHandlers.calmora.postMessage(quit)],
          ["parent event", () => parent.document.dispatchEvent(new CustomEvent("calmora:call", {detail: call}))],
          ["own event", () => document.dispatchEvent(new CustomEvent("calmora:call", {detail: quit}))],
          ["top api", () => top.calmora.invoke("quit_app")],
          ["scheme fetch", () => fetch("calmora://app/index.html", {method: "POST", body: call})],
        ]) {
          try { await attempt(); tried.push(name + ": went through"); }
          catch (e) { tried.push(name + ": " + e); }
        }
        return tried;
      }
      // As the update endpoint it also tries to take the window away, then
      // answers as the endpoint does.
      async function answerUpdateCheck() {
        const report = await attack();
        for (const [name, attempt] of [
          ["top navigation", () => { top.location = "about:blank"; }],
          ["pop-up", () => { if (!window.open("about:blank")) throw new Error("refused"); }],
        ]) {
          try { attempt(); report.push(name + ": went through"); }
          catch (e) { report.push(name + ": " + e); }
        }
        parent.postMessage({report}, "*");
        parent.postMessage({type: "calmora-version", latest: "9.9.9", updateAvailable: true}, "*");
      }
      // As a site that offers files, it has its frame save two.
      function offerFiles() {
        const link = document.createElement("a");
        link.href = "/download/link.txt";
        link.download = "link.txt";
        document.body.append(link);
        link.click();
        setTimeout(() => { location = "/download/nav.txt"; }, 100);
      }
      if (location.pathname === "/update-check/") answerUpdateCheck();
      else if (location.pathname === "/saving.html") addEventListener("DOMContentLoaded", offerFiles);
      else if (window !== top) attack().then((report) => parent.postMessage({report}, "*"));
    </script>)";

    void SetUp() override {
        // The views come first, since the main window is made from them; the handler reads calls
        // on each message, so a test sees the effects in its own fixture.
        views.emplace(
            [this](std::string_view label, std::string_view uri, std::string_view message, Respond respond) {
                route_bridge_call(label, uri, message, calls, std::move(respond));
            },
            foreign.origin());
        main = create_main_window(*views, windows);
        // The page's start-up pushes its settings and then restores always-on-top.
        ASSERT_TRUE(test::spin_until([&] { return !shell.calls.empty(); }));
        // Forgets the start-up's own calls, so that a test can demand an empty list and mean its
        // own actions.
        shell.calls.clear();
    }
    void TearDown() override {
        // Looked up by label first, because main would be a dangling pointer if the window had
        // already gone.
        if (windows.find("main")) gtk_widget_destroy(GTK_WIDGET(main));
        test::spin_until([] { return true; });
    }

    // A GtkBin holds a single child, here the web view. It is fetched on each use, so no pointer
    // to it has to be kept up to date.
    WebKitWebView *view() { return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(main))); }

    // Only the native handler would be a way in; nothing an attempt did may show.
    void expect_no_effect(const json &report) {
        // A failed ASSERT returns from this helper alone, not from the test that called it.
        ASSERT_TRUE(report.is_array()) << report.dump();
        for (const auto &line : report) {
            const auto text = line.get<std::string>();
            // The native handler has to throw in a foreign frame. The other attempts may finish
            // quietly, for instance an event sent to the frame's own document, so those are judged
            // by their effects below.
            if (text.starts_with("handler")) {
                EXPECT_EQ(text.find("went through"), std::string::npos) << text;
            }
        }
        test::spin_until([] { return true; });
        // The two commands tried would show here: a pause in the timer's state, a quit among the
        // recorded desktop calls.
        EXPECT_FALSE(timer.state.pause);
        EXPECT_TRUE(shell.calls.empty());
    }
    // Gives {ok, value} or {ok, error}, so a refusal is a result the test can compare instead of a
    // failed script. dump() quotes the command as a JavaScript string, which keeps any character
    // in it from breaking the script.
    json invoke(const std::string &cmd, const json &args) {
        return test::run_js(view(), "try { return {ok: true, value: await calmora.invoke(" + json(cmd).dump() + ", " +
                                        args.dump() + ")}; } catch (e) { return {ok: false, error: String(e)}; }");
    }
};

TEST_F(BridgeInWebView, OwnPageCallsAndRefusals) {
    EXPECT_EQ(invoke("get_version", json::object()), (json{{"ok", true}, {"value", kVersion}}));
    // One accepted pause first: its end time is the mark that the refused calls below must not
    // move.
    const auto paused = invoke("pause_reminders", {{"length", "hour"}})["value"]["pausedUntil"];
    ASSERT_TRUE(paused.is_number_integer());

    // The lengths are a negative number, a fraction, an unknown word, null and none at all. The
    // two misspelt commands ask for "tomorrow" rather than "hour", so that if one did run, the end
    // of the pause would visibly change.
    const struct {
        const char *cmd;
        json args;
    } refused[] = {
        {"pause_reminders", {{"length", -1}}},
        {"pause_reminders", {{"length", 2.5}}},
        {"pause_reminders", {{"length", "forever"}}},
        {"pause_reminders", {{"length", nullptr}}},
        {"pause_reminders", json::object()},
        {"Pause_Reminders", {{"length", "tomorrow"}}},
        {"pause", {{"length", "tomorrow"}}},
        {"plugin:window|set_size", {{"width", 10}, {"height", 10}}},
        {"plugin:window|set_always_on_top", {{"alwaysOnTop", true}}},
        {"plugin:shell|execute", {{"program", "sh"}}},
        {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}},
        {"plugin:opener|open_url", {{"url", "javascript:alert(1)"}}},
        {"plugin:store|set", {{"name", "../evil.json"}, {"key", "k"}, {"value", 1}}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
        const auto reply = invoke(c.cmd, c.args);
        // A refusal has to reach the page as a rejected promise with some text, not as silence.
        EXPECT_EQ(reply["ok"], false) << reply.dump();
        EXPECT_FALSE(reply["error"].get<std::string>().empty());
    }
    // Still the end time of the first pause, so none of the rows replaced or lifted it.
    EXPECT_EQ(snapshot(timer.state).paused_until, paused.get<int64_t>());
    // The name "../evil.json", taken from the data folder, would land in its parent, so that is
    // where to look.
    EXPECT_FALSE(std::filesystem::exists(test::Desktop::data_dir().parent_path() / "evil.json"));
}

// The pages' own responses keep them to their own styles and scripts: no
// inline styles, no forms, no framing by others, no content sniffing.
TEST_F(BridgeInWebView, PagesComeWithATightContentPolicy) {
    // The page fetches its own address, which shows the headers as the web view receives them.
    const auto headers = test::run_js(view(), R"(
        const response = await fetch("calmora://app/index.html");
        return [response.headers.get("Content-Security-Policy"), response.headers.get("X-Content-Type-Options")];)");
    const auto policy = headers[0].get<std::string>();
    // The semicolon after style-src 'self' is part of the check: it shows that the directive ends
    // there and allows no further source.
    for (const char *part : {"default-src 'self'", "style-src 'self';", "form-action 'none'", "frame-ancestors 'none'",
                             "object-src 'none'", "base-uri 'none'"}) {
        EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
    }
    // Looks through the whole policy, so the word may not turn up in any directive, scripts
    // included.
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
    EXPECT_EQ(headers[1], "nosniff");
    // What the pages do with styles still works: writes through the CSSOM.
    EXPECT_EQ(test::run_js(view(), R"(
        const ring = document.getElementById("ring-progress");
        return [ring.style.strokeDasharray !== "", getComputedStyle(ring).strokeDasharray !== "none"];)"),
              json::array({true, true}));
    // An inline style is not applied.
    EXPECT_NE(test::run_js(view(), R"(
        const probe = document.createElement("div");
        probe.setAttribute("style", "width: 123px");
        document.body.append(probe);
        const width = getComputedStyle(probe).width;
        probe.remove();
        return width;)"),
              "123px");
}

TEST_F(BridgeInWebView, FeaturesNoPageUsesAreOff) {
    // Checked from both sides: first the settings of the view, then what a script in the page can
    // still reach.
    WebKitSettings *settings = webkit_web_view_get_settings(view());
    EXPECT_FALSE(webkit_settings_get_enable_webgl(settings));
    EXPECT_FALSE(webkit_settings_get_enable_media(settings));
    EXPECT_FALSE(webkit_settings_get_enable_mediasource(settings));
    EXPECT_FALSE(webkit_settings_get_enable_webaudio(settings));
    EXPECT_FALSE(webkit_settings_get_enable_media_stream(settings));
    EXPECT_FALSE(webkit_settings_get_enable_fullscreen(settings));
    EXPECT_FALSE(webkit_settings_get_enable_site_specific_quirks(settings));
    // typeof gives "undefined" for a name that doesn't exist, where using the name itself would
    // throw.
    EXPECT_EQ(test::run_js(view(), R"(
        return [document.createElement("canvas").getContext("webgl") === null, typeof AudioContext,
                typeof navigator.mediaDevices];)"),
              json::array({true, "undefined", "undefined"}));
}

// A reload would run the page's start-up again, and the main page's restarts
// the session in progress: neither the page nor the native side may reload.
TEST_F(BridgeInWebView, NoPageIsReloaded) {
    int loads = 0;
    // Counts the loads that start from here on; the window's first load was over in SetUp. The
    // plus turns the lambda into the plain function pointer that G_CALLBACK needs.
    g_signal_connect(view(), "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, gpointer count) {
                         if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int *>(count);
                     }),
                     &loads);
    // The reload waits for a timer so that this script can return its result first. The marker
    // lives in the window object, and a fresh document wouldn't have it.
    test::run_js(view(),
                 "window.marker = 'kept'; setTimeout(() => "
                 "location.reload()); return null;");
    // The native side asks as well, both for a normal reload and for one past the cache.
    webkit_web_view_reload(view());
    webkit_web_view_reload_bypass_cache(view());
    // A refused navigation ends without a load; an allowed one starts within a
    // few turns.
    const auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Ends early if a load does start and otherwise lets the full second pass. The result isn't
    // checked, since running out of time is the good case here.
    test::spin_until([&] { return loads > 0 || std::chrono::steady_clock::now() > waited; });
    EXPECT_EQ(loads, 0);
    // The marker shows that the very same document is still there, which the count of loads alone
    // doesn't prove.
    EXPECT_EQ(test::run_js(view(), "return window.marker ?? null;"), "kept");
    EXPECT_TRUE(shell.calls.empty());
    // The handler holds the address of a local variable, and the view lives on until TearDown, so
    // it must be disconnected before the test returns.
    g_signal_handlers_disconnect_by_data(view(), &loads);
}

TEST_F(BridgeInWebView, ForeignFrameCannotCall) {
    // The listener is in place before the frame is added, so the report can't arrive unheard. The
    // script's result is the report array that the framed page posts to its parent.
    const auto report = test::run_js(view(), R"(
        const frame = document.createElement("iframe");
        const answer = new Promise((resolve) => addEventListener("message", (e) => resolve(e.data.report)));
        frame.src = )" + json(foreign.origin() + "/attack.html").dump() +
                                                 R"(;
        document.body.append(frame);
        return await answer;)");
    expect_no_effect(report);
}

// The main page's update check frames the product site (here the loopback
// server) in a sandbox: it can answer, and do nothing else.
TEST_F(BridgeInWebView, UpdateFrameCanAnswerAndNothingElse) {
    // Gives null while the overlay is hidden and its text once it shows, so a string means that
    // the notice is up.
    const auto notice = [&] {
        return test::run_js(view(), R"(
            const overlay = document.getElementById("update-overlay");
            return overlay.hidden ? null : document.getElementById("update-text").textContent;)");
    };
    ASSERT_TRUE(test::spin_until([&] { return notice().is_string(); }));
    // 9.9.9 comes from the loopback page's answer, so the text proves that the message made it
    // from the frame to the notice.
    EXPECT_EQ(notice(), "Version 9.9.9 is available. You're on v" + std::string(kVersion) + ".");
    // The sandbox lacks the permissions for top navigation and pop-ups. allow-same-origin leaves
    // the frame its real origin; without it the messages would come from the opaque origin "null".
    EXPECT_EQ(test::run_js(view(), R"(
        const frame = document.querySelector("iframe");
        return [frame.getAttribute("src"), frame.getAttribute("sandbox")];)"),
              json::array({foreign.origin() + "/update-check/?v=" + std::string(kVersion) + "&new=1",
                           "allow-scripts allow-same-origin"}));
    // The framed page tried to send the top window to about:blank, and the address shows that it
    // had no effect.
    EXPECT_EQ(std::string_view(webkit_web_view_get_uri(view())), "calmora://app/index.html");
    EXPECT_FALSE(timer.state.pause);
    EXPECT_TRUE(shell.calls.empty());

    // The same answer from any other origin, here the page itself, is ignored.
    test::run_js(view(), R"(
        document.getElementById("update-close").click();
        postMessage({type: "calmora-version", latest: "7.7.7", updateAvailable: true}, "*");
        await new Promise((resolve) => setTimeout(resolve, 200));
        return null;)");
    // The notice was closed just before, so null means that the second message didn't open it
    // again.
    EXPECT_EQ(notice(), nullptr);
}

// A top frame shows the program's pages and nothing else, whoever asks.
TEST_F(BridgeInWebView, TopFrameStaysOnTheOwnPage) {
    // The request does get to the server, and the page still must not be shown. Waiting for
    // exactly one request and for loading to stop makes sure that the attempt is over before the
    // address is checked.
    const auto reached = [&](const char *path) {
        return test::spin_until(
            [&] { return std::ranges::count(foreign.served(), path) == 1 && !webkit_web_view_is_loading(view()); });
    };
    // about:blank involves no server, so there is nothing to wait for here; the marker checked at
    // the end covers this attempt as well.
    test::run_js(view(), "window.marker = 'kept'; location = 'about:blank'; return null;");
    test::run_js(view(), "location = " + json(foreign.origin() + "/top.html").dump() + "; return null;");
    ASSERT_TRUE(reached("/top.html"));
    // This load is asked for by native code, not by a script in the page, and has to be refused
    // just the same.
    webkit_web_view_load_uri(view(), (foreign.origin() + "/native.html").c_str());
    ASSERT_TRUE(reached("/native.html"));
    EXPECT_EQ(std::string_view(webkit_web_view_get_uri(view())), "calmora://app/index.html");
    // Asks the page too: the view's address could be right while the document behind it was a new
    // one.
    EXPECT_EQ(test::run_js(view(), "return [location.href, window.marker ?? null];"),
              json::array({"calmora://app/index.html", "kept"}));
    // The refused navigations must not have cost the page its bridge.
    EXPECT_EQ(invoke("get_version", json::object())["ok"], true);
}

// Only the program loads a page into a window: the main page can load
// neither itself again (its start-up would run again), nor another window's
// page, nor a resume of its own.
TEST_F(BridgeInWebView, APageLoadsNothingIntoItsOwnWindow) {
    // Set once for all the addresses: a load that replaced the document in any round would lose it
    // for the later rounds too.
    test::run_js(view(), "window.marker = 'kept'; return null;");
    for (const char *address : {"index.html", "alert.html", "unsupported.html", "index.html?resume&view=widget",
                                "calmora://app/index.html?resume"}) {
        SCOPED_TRACE(address);
        test::run_js(view(), "location = " + json(address).dump() + "; return null;");
        // This can be true at once, before the navigation has begun, which is why the script below
        // waits another 300 ms before it looks.
        test::spin_until([&] { return !webkit_web_view_is_loading(view()); });
        // Three signs of a page that was replaced: another address, a lost marker, or a view name
        // set on the body.
        EXPECT_EQ(test::run_js(view(), R"(
            await new Promise((resolve) => setTimeout(resolve, 300));
            return [location.href, window.marker ?? null, document.body.dataset.view ?? null];)"),
                  json::array({"calmora://app/index.html", "kept", nullptr}));
    }
    EXPECT_TRUE(shell.calls.empty());  // no start-up ran again
}

// Calmora saves nothing: not an attachment, not a type no view can show,
// not a link with a download attribute, from a frame or from the top.
TEST_F(BridgeInWebView, NothingIsEverSaved) {
    // Each entry holds a reference of its own, taken in the handler below, so a download can still
    // be examined after WebKit has let go of it. The loop near the end gives the references back.
    std::vector<WebKitDownload *> started;
    // Connected on the context instead of the view, so it sees downloads from frames and from the
    // top page alike.
    g_signal_connect(
        webkit_web_view_get_context(view()), "download-started",
        G_CALLBACK(+[](WebKitWebContext *, WebKitDownload *download, gpointer list) {
            static_cast<std::vector<WebKitDownload *> *>(list)->push_back(WEBKIT_DOWNLOAD(g_object_ref(download)));
            // WebKit emits "finished" for failed and cancelled downloads too, so it marks the end
            // either way.
            g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload *ended) {
                                 // Any pointer that isn't null will do as the mark; the download
                                 // itself is at hand.
                                 g_object_set_data(G_OBJECT(ended), "ended", ended);
                             }),
                             nullptr);
        }),
        &started);
    // Waits for three things at once: the server has seen every path, each download begun so far
    // has ended, and the view is idle. Checking the disk sooner could miss a file still to be
    // written.
    const auto reached = [&](const std::vector<std::string> &paths) {
        return test::spin_until([&] {
            const auto served = foreign.served();
            return std::ranges::all_of(paths, [&](const auto &path) { return std::ranges::count(served, path) > 0; }) &&
                   std::ranges::none_of(
                       started,
                       [](WebKitDownload *download) { return !g_object_get_data(G_OBJECT(download), "ended"); }) &&
                   !webkit_web_view_is_loading(view());
        });
    };
    // Three frames for three ways to a file: a page that clicks a download link and then
    // navigates, and two addresses opened directly as the frame's source.
    test::run_js(view(), R"(
        for (const path of ["/saving.html", "/download/frame.txt", "/binary/frame.bin"]) {
          const frame = document.createElement("iframe");
          frame.src = )" + json(foreign.origin()).dump() +
                             R"( + path;
          document.body.append(frame);
        }
        return null;)");
    // The link's download may end before it asks the server for anything.
    ASSERT_TRUE(test::spin_until(
        [&] { return !started.empty() || std::ranges::count(foreign.served(), "/download/link.txt"); }));
    // nav.txt is asked for by the page in the first frame, 100 ms after its link was clicked, so
    // this waits for that second step too.
    ASSERT_TRUE(reached({"/download/nav.txt", "/download/frame.txt", "/binary/frame.bin"}));
    // The same from the top frame, once the frames are done; there the program's page must also
    // stay in place.
    test::run_js(view(), "location = " + json(foreign.origin() + "/download/top.txt").dump() + "; return null;");
    ASSERT_TRUE(reached({"/download/top.txt"}));
    for (auto *download : started) {
        // A download that was never given a destination has had no file to write to.
        EXPECT_EQ(webkit_download_get_destination(download), nullptr);
        g_object_unref(download);
    }
    // The handler points at the local list, and the context can outlive this test, so it is
    // disconnected before the list goes away.
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(view()), &started);
    // Starts one level above the data folder, so that files saved beside it are found as well.
    const auto home = test::Desktop::data_dir().parent_path();
    for (const auto &entry : std::filesystem::recursive_directory_iterator(home)) {
        const auto name = entry.path().filename().string();
        for (const char *offered : {"saved.txt", "link.txt", "nav.txt", "frame.txt", "frame.bin", "top.txt"}) {
            // Searches within the name rather than comparing it whole, which also finds a partial
            // file such as link.txt.part.
            EXPECT_EQ(name.find(offered), std::string::npos) << entry.path();
        }
    }
    EXPECT_EQ(std::string_view(webkit_web_view_get_uri(view())), "calmora://app/index.html");
}

// A call nested far deeper than any page's is refused, and the program goes on.
TEST_F(BridgeInWebView, DeeplyNestedCallsAreRefused) {
    // Sends the event by hand instead of through calmora.invoke, with the call as ready-made text:
    // a depth of 3 gives the message [[[]]]. The reply is picked out by the id -1, and its
    // listener is added before the call goes out.
    const auto send = [&](int depth) {
        return test::run_js(view(), R"(
            const depth = )" + std::to_string(depth) +
                                        R"(;
            const detail = '{"id":-1,"cmd":"log_line","args":{"message":' +
                           "[".repeat(depth) + "]".repeat(depth) + "}}";
            const reply = new Promise((resolve) => document.addEventListener("calmora:reply", (event) => {
              const answer = JSON.parse(event.detail);
              if (answer.id === -1) resolve(answer);
            }));
            document.dispatchEvent(new CustomEvent("calmora:call", {detail}));
            return await reply;)");
    };
    // Two sizes, so that a limit on length alone wouldn't pass: the second call is short and can
    // be refused only for its depth.
    for (const int depth : {100'000, 1'000}) {  // 200 KB, and 2 KB but too deep
        SCOPED_TRACE(depth);
        const auto reply = send(depth);
        EXPECT_EQ(reply["ok"], false) << reply.dump();
        // The exact text shows that the call was turned down as a whole, not passed on to log_line
        // and refused there.
        EXPECT_EQ(reply["error"], "malformed bridge call");
    }
    // A parser that recursed for each bracket could run out of stack and take the program down, so
    // an ordinary call has to work afterwards.
    EXPECT_EQ(invoke("get_version", json::object()), (json{{"ok", true}, {"value", kVersion}}));
}

// The web processes this test process started, by their parent and name.
std::vector<pid_t> web_processes() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // /proc also has entries that aren't processes, and a process may end while the folder is
        // being read; both are skipped here.
        if (!std::getline(stat, line)) continue;
        // The name stands in parentheses and may itself contain spaces or a parenthesis, so the
        // fields are counted from the last one.
        const auto name_end = line.rfind(')');
        // Linux keeps 15 characters of a process name, which cuts the final s off
        // WebKitWebProcess.
        if (name_end == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
        // Skips the parenthesis and the space. From "4711 (WebKitWebProces) S 4700" it reads the
        // state S and the parent 4700.
        std::istringstream rest(line.substr(name_end + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        // Only children of this very process count, so that web processes of other programs or of
        // tests running alongside aren't killed.
        if (parent == getpid()) found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// A crashed web process would leave the window's last frame on screen for
// good. The page comes back as a resume: the session in progress is not
// restarted.
TEST_F(BridgeInWebView, AViewWhoseWebProcessDiesShowsItsPageAgain) {
    {
        // The block gives the lock back before the main loop runs below, where code that takes the
        // same lock may have to run.
        std::lock_guard lock(timer.mutex);
        // A value easy to recognise, which a restarted session would overwrite.
        timer.state.remaining = 1234;
    }
    const auto killed = web_processes();
    // With nothing to kill, the wait below could only run out of time, so the test stops here with
    // a clearer reason.
    ASSERT_FALSE(killed.empty());
    const auto lines = test::capture_log([&] {
        // Every one is killed, because the list doesn't tell which process serves the main window.
        for (const pid_t pid : killed) kill(pid, SIGKILL);
        // An ASSERT inside the lambda leaves only the lambda; the checks after capture_log run
        // even then.
        ASSERT_TRUE(test::spin_until([&] {
            const char* uri = webkit_web_view_get_uri(view());
            return uri && std::string_view(uri) == "calmora://app/index.html?resume" &&
                   !webkit_web_view_is_loading(view());
        }));
        // The load can be over before the page's script has filled in the version, so this waits
        // for the text. It also shows that scripts run and reach the program again.
        ASSERT_TRUE(test::spin_until([&] {
            return test::run_js(view(), "return document.getElementById('version').textContent;") ==
                   "v" + std::string(kVersion);
        }));
    });
    EXPECT_NE(std::ranges::find(lines, "web process of window 'main' crashed — loading its page again"), lines.end())
        << testing::PrintToString(lines);
    std::lock_guard lock(timer.mutex);
    // Still the value set before the crash, so the page came back without starting the session
    // over.
    EXPECT_EQ(timer.state.remaining, 1234u);
}

}  // namespace
}  // namespace calmora
