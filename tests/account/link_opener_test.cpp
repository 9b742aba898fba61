/*
 * Checks open_link_with against a shell-script opener written to a per-process temporary folder.
 * The tests cover which links reach the opener and in what form, that the call does not wait for
 * it, what environment it gets, and how a missing program is reported.
 */
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>

#include <gtest/gtest.h>

#include "commands/account/link_opener.h"
#include "shell/child_environment.h"

namespace kelvadra::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An opener that writes how many arguments it got and each on a line.
class RecordingOpener : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kelvadra-opener-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        program_ = dir_ / "opener";
        record_ = dir_ / "record";
        // The script writes to a partial file and then renames it, so the record appears only once
        // it is complete.
        std::ofstream(program_) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                                << (dir_ / "partial").string() << "'\nmv '" << (dir_ / "partial").string() << "' '"
                                << record_.string() << "'\n";
        fs::permissions(program_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string wait_for_record() {
        // Polls up to 200 times at 10 ms, about two seconds, then removes the record so the next
        // case waits for a fresh one.
        for (int i = 0; i < 200 && !fs::exists(record_); ++i) std::this_thread::sleep_for(10ms);
        std::ifstream in(record_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(record_);
        return text;
    }

    fs::path dir_, program_, record_;
};

TEST_F(RecordingOpener, HandsTheTrimmedLinkOverAsOneArgument) {
    // Surrounding spaces, tabs, newlines and U+3000 are trimmed while inner spaces are kept, and
    // shell metacharacters pass through unchanged as one argument, so the record's first line is 1
    // in every case.
    struct Case {
        std::string url, link;
    } cases[] = {
        {" \n https://www.orvane.com/a \t", "https://www.orvane.com/a"},
        {"http://x/?a=1&b=\"2\" | echo hacked; $(id) %PATH% ^", "http://x/?a=1&b=\"2\" | echo hacked; $(id) %PATH% ^"},
        {"https://", "https://"},
        {"\u3000http://x/a b\u3000", "http://x/a b"},
    };
    for (const auto& c : cases) {
        auto opened = open_link_with(program_.string(), c.url);
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(wait_for_record(), "1\n" + c.link + "\n") << c.url;
    }
}

TEST_F(RecordingOpener, RefusesOtherSchemesAndOpensNothing) {
    // Upper-case and mixed-case schemes, other schemes, blank input and http:/ with a single slash
    // are all refused with the same text.
    for (const char* url : {"HTTPS://x", "Http://x", "ftp://x", "mailto:a@b", "file:///etc/passwd", "javascript:alert(1)",
                            "", "   ", " http:/x"}) {
        auto opened = open_link_with(program_.string(), url);
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error(), "仅支持 http/https 链接") << url;
    }
    // Gives any wrongly started opener time to write before checking that none did.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(fs::exists(record_));
}

TEST_F(RecordingOpener, DoesNotWaitForTheOpener) {
    // An opener that never ends by itself: the command still answers.
    const auto pid_file = dir_ / "pid";
    // exec lets sleep keep the pid the script wrote, so that pid is the process checked and
    // stopped below.
    std::ofstream(program_) << "#!/bin/sh\necho $$ > '" << pid_file.string() << "'\nexec sleep 60\n";
    ASSERT_TRUE(open_link_with(program_.string(), "https://x"));
    // Waits for a non-empty pid file, because the file may exist before echo has written to it.
    for (int i = 0; i < 200 && (!fs::exists(pid_file) || fs::file_size(pid_file) == 0); ++i) std::this_thread::sleep_for(10ms);
    std::ifstream in(pid_file);
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    // Signal 0 only tests that the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);  // still running after the answer
    ::kill(pid, SIGTERM);
}

TEST_F(RecordingOpener, StartsTheOpenerWithoutTheWebHelpersSettings) {
    std::ofstream(program_) << "#!/bin/sh\nenv > '" << (dir_ / "partial").string() << "'\nmv '"
                            << (dir_ / "partial").string() << "' '" << record_.string() << "'\n";
    setenv("KELVADRA_USER_PROBE", "mine", 1);
    // A value set for the web helpers must not reach the opener, while an ordinary variable of
    // this process must.
    shell::set_for_web_helpers("KELVADRA_HELPER_PROBE", "1");
    ASSERT_TRUE(open_link_with(program_.string(), "https://x"));
    const std::string environment = wait_for_record();
    unsetenv("KELVADRA_HELPER_PROBE");
    unsetenv("KELVADRA_USER_PROBE");
    EXPECT_NE(environment.find("KELVADRA_USER_PROBE=mine\n"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("KELVADRA_HELPER_PROBE"), std::string::npos) << environment;
}

TEST(LinkOpener, AnOpenerThatCannotStartIsReported) {
    auto opened = open_link_with("/nonexistent/kelvadra-opener", "https://x");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().starts_with("打开链接失败: ")) << opened.error();
    EXPECT_GT(opened.error().size(), std::string("打开链接失败: ").size());
}

}  // namespace
}  // namespace kelvadra::commands
