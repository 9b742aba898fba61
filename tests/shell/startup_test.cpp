/*
 * Tests the application's startup path and the configuration and page files built into it. start
 * takes a builder, the stored page-file table and a context factory, and the tests check that it
 * ends the process with code 101 in order: a failed context stops it before a window is made, and
 * a failed application build stops it after. The generated context must carry the configuration,
 * the icon and the main capability, and the stored page must decompress and reference only files
 * that are in the table.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/frontend_assets.h"
#include "app/generated_context.h"
#include "app/startup.h"

namespace kelvadra::app {
namespace {

// A context factory with the same shape as build_generated_context that always fails, so start's
// error exit can be checked without a display.
std::expected<shell::AppContext, std::string> failing_context(shell::PageFileTable) {
    return std::unexpected("configuration: broken on purpose");
}

TEST(Startup, ContextFailureEndsWith101BeforeAnyWindow) {
    // No display is set, so reaching the application build would fail
    // differently; the context failure must come first.
    EXPECT_EXIT(start(shell::AppBuilder{}, FRONTEND_ASSETS, &failing_context), ::testing::ExitedWithCode(101),
                "configuration: broken on purpose\nthe generated application context failed during its creation");
}

// Both display variables are set in the test process before EXPECT_EXIT, so the child inherits
// them, and the build can reach no display on either X11 or Wayland.
TEST(Startup, ApplicationBuildFailureEndsWith101) {
    ::setenv("DISPLAY", ":kelvadra-no-such-display", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // Only the prefix of the message is matched, since the rest is the build's own error text.
    EXPECT_EXIT(start(shell::AppBuilder{}, FRONTEND_ASSETS, &build_generated_context), ::testing::ExitedWithCode(101),
                "error while running app: ");
}

TEST(GeneratedContext, CarriesTheConfigurationAndTheMainCapability) {
    auto context = build_generated_context(FRONTEND_ASSETS);
    ASSERT_TRUE(context) << context.error();
    const auto& config = context->config;
    EXPECT_EQ(config.product_name, "Kelvadra");
    EXPECT_EQ(config.version, "0.1.0");
    EXPECT_EQ(config.identifier, "com.orvane.kelvadradesk");
    EXPECT_EQ(config.package.package_name, "kelvadra-desk");
    ASSERT_EQ(config.windows.size(), 1u);
    EXPECT_EQ(config.windows[0].label, "main");
    EXPECT_EQ(config.windows[0].url, "index.html");
    EXPECT_EQ(config.windows[0].title, "Kelvadra");
    EXPECT_EQ(config.windows[0].width, 1200);
    EXPECT_EQ(config.windows[0].height, 800);
    EXPECT_TRUE(config.windows[0].resizable);
    // Every fourth byte is the alpha of one RGBA pixel, so 1024 bytes are 256 pixels; the loop
    // starts at byte 3 and reports byte i as pixel i/4, so byte 7 is pixel 1.
    ASSERT_EQ(context->default_icon.rgba.size(), 1024u);
    for (std::size_t i = 3; i < 1024; i += 4) EXPECT_EQ(context->default_icon.rgba[i], 255) << "pixel " << i / 4;
    ASSERT_EQ(context->capabilities.size(), 1u);
    EXPECT_EQ(context->capabilities[0].fs_allow, (std::vector<std::string>{"$HOME/*", "$HOME/**"}));
}

// The real page: every stream decompresses to its size, and the document's
// scripts and style sheets are all in the table.
TEST(EmbeddedPage, DocumentReferencesOnlyStoredFiles) {
    // Each stored file must load and decompress to exactly its recorded plain_size.
    for (const auto& file : FRONTEND_ASSETS) {
        auto bytes = shell::load_page_file(FRONTEND_ASSETS, file.path);
        ASSERT_TRUE(bytes) << file.path;
        EXPECT_EQ(bytes->size(), file.plain_size) << file.path;
    }
    auto index = shell::load_page_file(FRONTEND_ASSETS, "/index.html");
    ASSERT_TRUE(index);
    std::string html(index->begin(), index->end());
    // Group 1 captures only root-relative paths under /assets/, so outside links are not looked up
    // in the table.
    std::regex reference(R"re((?:src|href)="(/assets/[^"]+)")re");
    int found = 0;
    // found is incremented in the loop header, so it counts every match, including one whose
    // lookup fails.
    for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it, ++found)
        EXPECT_TRUE(shell::load_page_file(FRONTEND_ASSETS, (*it)[1].str())) << (*it)[1].str();
    // At least two matches show that the pattern really found the document's references.
    EXPECT_GE(found, 2);
}

}  // namespace
}  // namespace kelvadra::app
