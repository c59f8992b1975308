// The heads-up on real notification servers, dunst and xfce4-notifyd, on a
// desktop of its own: it arrives named and drawn as Calmora, and what a
// person does on the banner opens the main window, which was not shown.
// Each case waits for a two-minute session's last minute.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_test.h"

namespace calmora::test {
namespace {

using namespace std::chrono_literals;

// dunst as set up here: a left click does the banner's action (dunst's own
// config gives that to the middle button, and its left click only closes);
// the context menu takes the first entry named "Open" instead of asking
// through dmenu. Icons are as dunst's own config finds them.
constexpr const char* kDunstrc =
    "[global]\n    mouse_left_click = do_action, close_current\n    dmenu = grep -m1 Open\n";

enum class Pick {
    LeftClickOnBanner,   // the default action
    OpenFromDunstsMenu,  // `dunstctl context`: the "Open" button
    LeftClickOnOpen,     // xfce4-notifyd draws the button on the banner
};

struct Server {
    const char* case_name;
    std::vector<std::string> command;
    std::string server_name;  // as GetServerInformation tells it
    std::string window_class;
    Pick pick;
};

std::ostream& operator<<(std::ostream& out, const Server& server) { return out << server.case_name; }

const Server kServers[] = {
    {"DunstLeftClick", {"dunst"}, "dunst", "Dunst", Pick::LeftClickOnBanner},
    {"DunstContextMenuOpen", {"dunst"}, "dunst", "Dunst", Pick::OpenFromDunstsMenu},
    {"XfceNotifydOpenButton",
     {"/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"},
     "Xfce Notify Daemon",
     "Xfce4-notifyd",
     Pick::LeftClickOnOpen},
};

class NotificationServer : public AppTest, public testing::WithParamInterface<Server> {
protected:
    std::optional<ChildProcess> server_;

    void SetUp() override {
        std::filesystem::create_directories(desktop_.data_dir());
        std::ofstream(desktop_.data_dir() / "settings.json") << R"({"activeMin": 2, "telemetryEnabled": false,
            "startInBackground": true, "autostartInitialized": true, "autostartMarkerSynced": true})";
        std::filesystem::create_directories(desktop_.home() / ".config/dunst");
        std::ofstream(desktop_.home() / ".config/dunst/dunstrc") << kDunstrc;

        server_.emplace(GetParam().command);
        ASSERT_TRUE(eventually([&] { return server_information().find(GetParam().server_name) != std::string::npos; },
                               kAppears, 100ms))
            << "the notification server did not start";
    }

    static std::string server_information() {
        return output_of({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                          "/org/freedesktop/Notifications", "--method",
                          "org.freedesktop.Notifications.GetServerInformation"})
            .value_or("");
    }
    // The banner as the X server has it: the server's only shown window.
    std::optional<DesktopWindow> banner() const {
        std::optional<DesktopWindow> found;
        eventually(
            [&] {
                const auto ids = output_of({"xdotool", "search", "--onlyvisible", "--class", GetParam().window_class});
                if (!ids || ids->empty()) return false;
                const auto id = ids->substr(0, ids->find('\n'));
                const auto shell = output_of({"xdotool", "getwindowgeometry", "--shell", id});
                if (!shell) return false;
                DesktopWindow window{.id = id, .title = {}};
                std::istringstream lines(*shell);
                for (std::string line; std::getline(lines, line);) {
                    const auto value = [&](const char* key) { return std::stoi(line.substr(std::string(key).size())); };
                    if (line.starts_with("X=")) window.x = value("X=");
                    if (line.starts_with("Y=")) window.y = value("Y=");
                    if (line.starts_with("WIDTH=")) window.width = value("WIDTH=");
                    if (line.starts_with("HEIGHT=")) window.height = value("HEIGHT=");
                }
                if (window.width < 50 || window.height < 20) return false;  // dunst's hidden strip
                found = window;
                return true;
            },
            kAppears, 100ms);
        return found;
    }
    // A picture of the banner for people to look at.
    static void keep_picture(const DesktopWindow& window, const std::string& name) {
        std::filesystem::create_directories(CALMORA_BANNER_SHOTS);
        EXPECT_EQ(run_command({CALMORA_DESKTOP_SHOT, std::string(CALMORA_BANNER_SHOTS) + "/" + name + ".png",
                               std::to_string(window.x), std::to_string(window.y), std::to_string(window.width),
                               std::to_string(window.height)}),
                  0);
    }
    static bool click(int x, int y) {
        return run_command({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}) == 0;
    }
    // dunst's history keeps what it was sent: the heads-up, once closed.
    static nlohmann::json dunsts_heads_up() {
        const auto history = nlohmann::json::parse(output_of({"dunstctl", "history"}).value_or(""), nullptr, false);
        if (history.is_discarded() || !history.contains("data")) return {};
        for (const auto& sent : history.at("data").at(0))
            if (sent.at("summary").at("data") == "A break is due in a minute") return sent;
        return {};
    }
};

TEST_P(NotificationServer, TheHeadsUpIsCalmorasAndOpensTheMainWindow) {
    const auto& server = GetParam();
    auto& calmora = launch({"--autostarted"});
    ASSERT_TRUE(main_page_ready());
    ASSERT_FALSE(shown_window("Calmora"));
    ASSERT_TRUE(calmora.logs("heads-up: a break is due in a minute", 90s));

    const auto shown = banner();
    ASSERT_TRUE(shown) << "no banner of " << server.server_name;
    keep_picture(*shown, server.case_name);
    switch (server.pick) {
        case Pick::LeftClickOnBanner:
            ASSERT_TRUE(click(shown->x + shown->width / 2, shown->y + shown->height / 2));
            break;
        case Pick::OpenFromDunstsMenu: ASSERT_EQ(run_command({"dunstctl", "context"}), 0); break;
        case Pick::LeftClickOnOpen:
            // The banner's one button sits in its bottom right corner, 14
            // pixels in from the edges, 85 by 33 pixels in xfce4-notifyd's
            // default theme.
            ASSERT_TRUE(click(shown->x + shown->width - 56, shown->y + shown->height - 31));
            break;
    }
    EXPECT_TRUE(wait_for_window("Calmora"));

    if (server.server_name == "dunst") {
        ASSERT_EQ(run_command({"dunstctl", "close-all"}), 0);
        nlohmann::json sent;
        ASSERT_TRUE(eventually([&] { return !(sent = dunsts_heads_up()).is_null(); }, kAppears, 100ms))
            << output_of({"dunstctl", "history"}).value_or("");
        EXPECT_EQ(sent["appname"]["data"], nlohmann::json("Calmora"));
        EXPECT_EQ(sent["icon_path"]["data"], nlohmann::json(CALMORA_ICON_PNG));
        EXPECT_EQ(sent["default_action_name"]["data"], nlohmann::json("default"));
    }
    calmora.signal(SIGTERM);
    EXPECT_EQ(calmora.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, NotificationServer, testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
}  // namespace calmora::test
