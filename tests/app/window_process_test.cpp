// The window process on a desktop of its own, with the test as its core:
// it shows the windows it is told to, passes its pages' calls on and says
// how its windows are, puts the main window back as an earlier process left
// it, and ends when its windows have been hidden long enough or the core goes.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "app/desktop_session.h"
#include "app/desktop_windows.h"
#include "base/gobject_ptr.h"
#include "core/window_process.h"
#include "link/messages.h"
#include "support/call_now.h"
#include "support/child_process.h"
#include "support/main_context.h"
#include "support/recording_desktop.h"

namespace calmora::test {
namespace {

using Json = nlohmann::json;

constexpr auto kLoads = std::chrono::seconds(30);

class WindowProcessTest : public testing::Test {
protected:
    // Starts the window process and says "start" with `places`.
    void start(const Json& places = Json::object(), uint64_t release_after = 60) {
        auto process = WindowProcess::start(
            {CALMORA_WINDOWS_EXECUTABLE},
            {.on_frame = [this](std::string frame) { hear(frame); },
             .on_ended = [this](const std::string& how) { ended_ = how; }});
        ASSERT_TRUE(process) << process.error();
        process_ = std::move(*process);
        say({{"type", "start"}, {"places", places}, {"website", "https://calmora.invalid"},
             {"release_after", release_after}});
    }

    void say(const Json& message) { process_->send(message.dump()); }

    // Every frame is read as the core reads it; calls are answered by the real bridge.
    void hear(const std::string& frame) {
        auto message = read_from_windows(frame);
        ASSERT_TRUE(message) << message.error() << ": " << frame;
        heard_.push_back(message->fields);
        if (message->type != WindowsSay::Call) return;
        const Json& call = message->fields;
        auto answer = reply_json(test::call_now(call["label"].get<std::string>(), call["uri"].get<std::string>(),
                                                call["message"].get<std::string>(), calls_));
        answer["type"] = "answer";
        answer["call"] = call["call"];
        say(answer);
    }

    // The first frame heard that has every field of `wanted`, waiting for it.
    std::optional<Json> heard(const Json& wanted, std::chrono::seconds within = kLoads) {
        std::optional<Json> found;
        main_context_until(
            [&] {
                for (const auto& message : heard_) {
                    bool all = true;
                    for (const auto& [key, value] : wanted.items()) all = all && message.value(key, Json()) == value;
                    if (all) found = message;
                    if (all) return true;
                }
                return false;
            },
            within);
        return found;
    }

    DesktopSession desktop_;
    SharedTimer timer_;
    StatsConnection stats_;
    RecordingDesktop recorded_;
    SettingsStores stores_{desktop_.data_dir()};
    CallContext calls_{timer_, stats_, recorded_, stores_, "https://calmora.invalid", {}};
    std::vector<Json> heard_;
    std::unique_ptr<WindowProcess> process_;
    std::optional<std::string> ended_;
};

TEST_F(WindowProcessTest, ShowsWhatTheCoreAsksPassesOnItsPagesCallsAndEndsOnceEverythingIsHidden) {
    start(Json::object(), 2);
    say({{"type", "show"}, {"label", "main"}, {"reason", "launch"}});
    const auto shown = heard({{"type", "window"}, {"label", "main"}, {"shown", true}});
    ASSERT_TRUE(shown);
    const auto call = heard({{"type", "call"}, {"label", "main"}});
    ASSERT_TRUE(call);
    EXPECT_EQ((*call)["uri"], "calmora://app/index.html");
    ASSERT_TRUE(eventually([] { return shown_window("Calmora").has_value(); }, kLoads));

    // Its questions are answered, and what it logs goes to the core.
    say({{"type", "ping"}, {"seq", 7}});
    EXPECT_TRUE(heard({{"type", "pong"}, {"seq", 7}}));
    say({{"type", "steal"}, {"what", "everything"}});
    EXPECT_TRUE(heard({{"type", "log"},
                       {"line", "window process: refused a message from the core (no message of type 'steal' "
                                "comes from there)"}}));

    say({{"type", "act"}, {"label", "main"}, {"action", "Hide"}});
    const auto hidden = heard({{"type", "window"}, {"label", "main"}, {"shown", false}});
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(place_from_json((*hidden)["place"]));
    ASSERT_TRUE(main_context_until([&] { return ended_.has_value(); }, kLoads));
    EXPECT_EQ(*ended_, "exited with status 0");
}

TEST_F(WindowProcessTest, TheMainWindowComesBackWhereAndAsAnEarlierProcessLeftIt) {
    start({{"main", place_json({120, 90, 460, 600, true, "view=widget"})}});
    say({{"type", "show"}, {"label", "main"}, {"reason", "single-instance relaunch"}});
    const auto call = heard({{"type", "call"}, {"label", "main"}});
    ASSERT_TRUE(call);
    EXPECT_EQ((*call)["uri"], "calmora://app/index.html?resume&view=widget");
    std::optional<DesktopWindow> window;
    ASSERT_TRUE(eventually([&] { return (window = shown_window("Calmora")).has_value(); }, kLoads));
    EXPECT_EQ(window->x, 120);
    EXPECT_EQ(window->y, 90);
    EXPECT_EQ(window->width, 300);  // the widget's size
    EXPECT_NE(window_property(*window, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
}

TEST_F(WindowProcessTest, EndsWhenTheCoreGoes) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    g_subprocess_launcher_take_fd(launcher.get(), fds[1], WindowProcess::kChannelFd);
    GObjectPtr<GSubprocess> process(
        g_subprocess_launcher_spawn(launcher.get(), nullptr, CALMORA_WINDOWS_EXECUTABLE, nullptr));
    ASSERT_TRUE(process);
    close(fds[0]);  // the core's end, as when the core is killed
    ASSERT_TRUE(eventually([&] { return g_subprocess_get_identifier(process.get()) == nullptr; }, kLoads));
    g_subprocess_wait(process.get(), nullptr, nullptr);
    EXPECT_TRUE(g_subprocess_get_if_exited(process.get()));
    EXPECT_EQ(g_subprocess_get_exit_status(process.get()), 0);
}

}  // namespace
}  // namespace calmora::test
