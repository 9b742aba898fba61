/*
 * Loads the main window's capability file from CONFIG_DIR and checks which commands
 * capability_grants allows for a given window label and origin, how label patterns with a star
 * match, and that parse_capability rejects malformed data.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "shell/capability.h"

namespace kelvadra::shell {
namespace {

std::vector<Capability> main_capability() {
    // Reads capability-main.json from the configured directory, and the single parsed capability
    // is returned as a one-element list.
    std::ifstream in(std::string(CONFIG_DIR) + "/capability-main.json");
    auto parsed = parse_capability(nlohmann::json::parse(in));
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error());
    return {*parsed};
}

TEST(Capability, MainWindowGrants) {
    auto caps = main_capability();
    // The command count pins the file's contents, so adding or removing a command there changes
    // this number.
    EXPECT_EQ(caps.front().commands.size(), 96u);
    struct Case {
        const char* label;
        bool own_origin;
        const char* command;
        bool granted;
    };
    // Grants need the label main exactly, matched case-sensitively as Main shows, together with
    // the window's own origin; some commands, such as dialog.confirm and fs.remove, are refused
    // even then.
    const Case cases[] = {
        {"main", true, "dialog.open", true},         {"main", true, "dialog.message", true},
        {"main", true, "dialog.confirm", false},     {"main", true, "dialog.save", false},
        {"main", true, "fs.exists", true},           {"main", true, "fs.mkdir", true},
        {"main", true, "fs.read_file", true},        {"main", true, "fs.write_file", true},
        {"main", true, "fs.remove", false},          {"main", true, "fs.read_dir", false},
        {"main", true, "path.join", true},           {"main", true, "path.known_folder", true},
        {"main", true, "event.listen", true},        {"main", true, "window.close", false},
        {"main", false, "fs.exists", false},         {"wechat-login", true, "fs.exists", false},
        {"wechat-login", false, "dialog.message", false}, {"Main", true, "fs.exists", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capability_grants(caps, c.label, c.own_origin, c.command), c.granted)
            << c.label << " " << c.command;
}

TEST(Capability, LabelPatterns) {
    EXPECT_TRUE(label_matches("main", "main"));
    EXPECT_FALSE(label_matches("main", "main2"));
    EXPECT_TRUE(label_matches("*", "anything"));
    // The star matches any run of characters, here chat, while the text around it must match
    // exactly.
    EXPECT_TRUE(label_matches("we*-login", "wechat-login"));
    EXPECT_FALSE(label_matches("we*-login", "wechat-logout"));
}

TEST(Capability, MalformedDataIsAnError) {
    // A lone identifier, or windows given as a string with commands as an object, must both be
    // refused.
    EXPECT_FALSE(parse_capability(nlohmann::json::parse(R"({"identifier":"x"})")));
    EXPECT_FALSE(parse_capability(nlohmann::json::parse(R"({"identifier":"x","windows":"main","commands":{}})")));
}

}  // namespace
}  // namespace kelvadra::shell
