#pragma once
// A desktop of its own for one test: Xvfb, the openbox window manager, a
// private session bus and a fresh home, named in the environment that the
// test's children inherit. Everything ends when the session is destroyed.

#include <filesystem>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace calmora::test {

class DesktopSession {
public:
    // `screen` ("1920x1080") is the X screen's size, Xvfb's own when empty.
    explicit DesktopSession(const std::string& screen = {});

    const std::filesystem::path& home() const { return home_.path(); }
    // Where the program keeps its database and settings in this home.
    std::filesystem::path data_dir() const;
    std::string display() const { return xvfb_.display(); }
    // The X server goes away under the programs that use it.
    void crash_display() { xvfb_.crash(); }
    // For a test that needs one more variable in the children's environment.
    ScopedEnv& env() { return env_; }

private:
    TempDir home_;
    Xvfb xvfb_;
    SessionBus bus_;
    ScopedEnv env_;
    std::optional<ChildProcess> window_manager_;
};

}  // namespace calmora::test
