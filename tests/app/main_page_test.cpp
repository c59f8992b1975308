// The main page in the real program, driven through WebDriver: it loads,
// reaches the program through its bridge, reacts to a click and can be
// photographed.

#include <gtest/gtest.h>

#include "app/page_test.h"
#include "support/temp_dir.h"

namespace calmora::test {
namespace {

TEST_F(PageTest, MainPageIsDrivable) {
    ASSERT_TRUE(main_page_loaded());
    // The driver's window is the program's own main window, not a new one.
    EXPECT_EQ(driver().window_handles().size(), 1u);

    const auto state = driver().execute_async(R"(
        const done = arguments[arguments.length - 1];
        window.calmora.invoke("get_state").then(done, (error) => done({ error: String(error) }));
    )");
    ASSERT_TRUE(state.is_object()) << state;
    EXPECT_TRUE(state.contains("phase")) << state;

    driver().click(driver().find("#widget-btn"));
    EXPECT_EQ(driver().execute("return document.body.dataset.view ?? null;"), "widget");

    const auto png = desktop_.home() / "main-page.png";
    driver().save_screenshot(png);
    EXPECT_TRUE(read_file(png).starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
}  // namespace calmora::test
