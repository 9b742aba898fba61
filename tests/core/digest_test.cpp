/*
 * Checks md5_hex against known vectors, including a UTF-8 string hashed as its bytes. It also
 * checks that random_alphanumeric returns the requested length, drawn from the 62 ASCII letters
 * and digits.
 */
#include <set>

#include <gtest/gtest.h>

#include "core/digest.h"

namespace kelvadra::core {
namespace {

TEST(Digest, Md5HexMatchesTheRfc1321Vectors) {
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("a"), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(md5_hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(md5_hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "57edf4a22be3c955ac49da2e2107b67a");
    EXPECT_EQ(md5_hex("中"), "aed1dfbc31703955e64806b799b67645");
}

TEST(Digest, RandomTextUsesTheWholeAlphabetOnly) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const auto text = random_alphanumeric(20000);
    ASSERT_EQ(text.size(), 20000u);
    std::set<char> seen(text.begin(), text.end());
    // With 20,000 draws every one of the 62 characters shows up, and nothing outside the alphabet
    // does.
    EXPECT_EQ(seen, std::set<char>(alphabet.begin(), alphabet.end()));
    // Two 24-character draws are expected to differ, so each call must draw fresh randomness.
    EXPECT_NE(random_alphanumeric(24), random_alphanumeric(24));
}

}  // namespace
}  // namespace kelvadra::core
