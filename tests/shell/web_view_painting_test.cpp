/*
 * Checks when the web helper processes are told to paint on the CPU. helper_cpu_painting returns
 * "1" only when no GPU render node exists and the user left the setting unset; a user's value,
 * even an empty one, is left alone. has_gpu_render_node is run on scratch folders to check that
 * only renderD entries count as render nodes.
 */
#include "shell/gtk/web_view_painting.h"

#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using kelvadra::shell::gtk::has_gpu_render_node;
using kelvadra::shell::gtk::helper_cpu_painting;

TEST(HelperCpuPainting, OnlyWithoutARenderNodeAndUnlessTheUserChose) {
    struct Case {
        const char* name;
        const char* user_value;
        bool render_node;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no render node, nothing set", nullptr, false, "1"},
        {"a render node: the GPU paints", nullptr, true, std::nullopt},
        {"the user's 0 without a render node", "0", false, std::nullopt},
        {"an empty value is still the user's", "", false, std::nullopt},
        {"the user's 1 with a render node", "1", true, std::nullopt},
    };
    // A null user_value means the variable is unset; an empty string still counts as the user's
    // choice.
    for (const auto& c : cases) EXPECT_EQ(helper_cpu_painting(c.user_value, c.render_node), c.expected) << c.name;
}

TEST(HasGpuRenderNode, LooksForRenderNodesOnly) {
    struct Case {
        const char* name;
        std::vector<const char*> entries;  // created as empty files; a trailing '/' makes a folder
        bool expected;
    };
    const Case cases[] = {
        {"an empty folder", {}, false},
        {"a display card only", {"card0"}, false},
        {"a render node", {"card0", "renderD128"}, true},
        {"a render node alone", {"renderD129"}, true},
        {"a folder of paths, no node", {"by-path/"}, false},
    };
    // The process id is in the folder name, so runs of this test at the same time do not share a
    // folder.
    const auto root = std::filesystem::temp_directory_path() / ("kelvadra-dri-" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        // Each case starts from an empty folder, so entries from the last case cannot change its
        // result.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        for (std::string entry : c.entries) {
            // A trailing '/' makes a folder; any other entry is made as a file.
            if (entry.ends_with('/')) std::filesystem::create_directories(root / entry);
            else std::ofstream(root / entry).put('\0');
        }
        EXPECT_EQ(has_gpu_render_node(root), c.expected) << c.name;
    }
    std::filesystem::remove_all(root);
    // After the folder is removed, the function must return false rather than fail.
    EXPECT_FALSE(has_gpu_render_node(root)) << "a missing folder";
}

}  // namespace
