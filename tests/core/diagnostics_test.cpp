#include <gtest/gtest.h>

#include "core/diagnostics.h"

namespace kelvadra::core {
namespace {

TEST(Diagnostics, ControlCharactersAreWrittenAsEscapes) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string line;
        std::string written;
    } cases[] = {
        {"plain text and Chinese", "[wechat] nickName=测试 用户", "[wechat] nickName=测试 用户"},
        {"line breaks", "a\nb\r\nc", "a\\nb\\r\\nc"},
        {"tab", "a\tb", "a\\tb"},
        {"screen clear", "nick=\x1b[2J\x1b[H", "nick=\\u001b[2J\\u001b[H"},
        {"title change by OSC", "state=\x1b]0;owned\x07", "state=\\u001b]0;owned\\u0007"},
        {"NUL and the other C0 characters", "\0\x01\x1f"s, "\\u0000\\u0001\\u001f"},
        {"DEL", "a\x7f", "a\\u007f"},
        {"C1 controls as code points", "\u0085\u009b2J\u0090", "\\u0085\\u009b2J\\u0090"},
        {"a stray C1 byte is no character", "a\x9b" "2J", "a\uFFFD2J"},
        {"characters just past the controls stay", "\u00a0\u00ff ~", "\u00a0\u00ff ~"},
    };
    // A C1 control is escaped only when it arrives as a UTF-8 code point. A lone byte in that
    // range is malformed and turns into U+FFFD instead.
    for (const auto& c : cases) EXPECT_EQ(diagnostic_text(c.line), c.written) << c.name;
}

}  // namespace
}  // namespace kelvadra::core
