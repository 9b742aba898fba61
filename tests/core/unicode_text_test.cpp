/*
 * Checks Unicode-aware trimming and blank tests over UTF-8 text, and lossy UTF-8 decoding.
 */
#include <gtest/gtest.h>

#include "core/unicode_text.h"

namespace kelvadra::core {
namespace {

TEST(UnicodeText, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
    const std::string spaces[] = {"\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000",
                                  "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    for (const auto& space : spaces) {
        // Each listed character is White_Space and is trimmed from both ends, while the inner
        // space of "a b" stays. A string made only of such characters is blank.
        EXPECT_EQ(trim_unicode_white_space(space + "a b" + space), "a b") << space;
        EXPECT_TRUE(is_blank(space + space)) << space;
    }
}

TEST(UnicodeText, KeepsWhatIsNotWhiteSpace) {
    // Zero-width space and BOM are not White_Space; malformed bytes stop the trim.
    EXPECT_EQ(trim_unicode_white_space("\u200Bx\uFEFF"), "\u200Bx\uFEFF");
    // The outer spaces still go, but trimming stops at the incomplete sequence and keeps its bytes
    // as they are.
    EXPECT_EQ(trim_unicode_white_space(" \xE3\x80 "), "\xE3\x80");
    EXPECT_EQ(trim_unicode_white_space(" 用户 "), "用户");
    EXPECT_FALSE(is_blank("\u3000x\u3000"));
    EXPECT_TRUE(is_blank(""));
}

TEST(UnicodeText, LossyDecodingReplacesEachMalformedSubpart) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"plain", "plain"},
        {"\xE4\xB8\xAD", "中"},
        {"a\xFF" "b", "a\uFFFDb"},
        {"\xE4\xB8", "\uFFFD"},           // truncated sequence: one replacement
        {"\xC0\x80", "\uFFFD\uFFFD"},     // overlong form
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\U0001F600"},
    };
    // A truncated but valid prefix gives one U+FFFD. Bytes that can never continue a valid
    // sequence, as in the overlong, surrogate and out-of-range forms, each give their own.
    for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text);
}

}  // namespace
}  // namespace kelvadra::core
