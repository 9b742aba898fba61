/*
 * Checks form encoding of name/value pairs, plain percent-encoding, parsing of query strings into
 * ordered pairs, and first-match lookup.
 */
#include <gtest/gtest.h>

#include "core/form_codec.h"

namespace kelvadra::core {
namespace {

TEST(FormCodec, SerializesPairsInOrderWithTheFormEscapes) {
    // Form encoding writes a space as '+' and keeps '*', '-', '.' and '_' but escapes '~'.
    // percent_encode_unreserved below does the opposite on both points: it writes a space as %20
    // and keeps '~'.
    EXPECT_EQ(serialize_form({{"mail", "a b@c.d"}, {"password", " p&=+ "}, {"secret", "*-._~"}}),
              "mail=a+b%40c.d&password=+p%26%3D%2B+&secret=*-._%7E");
    EXPECT_EQ(serialize_form({{"n", "中"}}), "n=%E4%B8%AD");
    EXPECT_EQ(serialize_form({{"empty", ""}}), "empty=");
    EXPECT_EQ(serialize_form({}), "");
}

TEST(FormCodec, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percent_encode_unreserved("https://www.orvane.com"), "https%3A%2F%2Fwww.orvane.com");
    EXPECT_EQ(percent_encode_unreserved("a b~-._"), "a%20b~-._");
    EXPECT_EQ(percent_encode_unreserved("用"), "%E7%94%A8");
}

TEST(FormCodec, ParsesQueriesAsBrowsersDo) {
    struct Case {
        std::string query;
        FormPairs pairs;
    } cases[] = {
        {"", {}},
        {"code=abc&state=s1", {{"code", "abc"}, {"state", "s1"}}},
        {"&&a=1&&", {{"a", "1"}}},
        {"flag", {{"flag", ""}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"q=a+b%20c", {{"q", "a b c"}}},
        {"%63ode=x", {{"code", "x"}}},
        {"bad=%zz%4", {{"bad", "%zz%4"}}},
        {"u=%E4%B8%AD%FF", {{"u", "中\uFFFD"}}},
        {"p=%2B", {{"p", "+"}}},
    };
    // Parsing drops empty segments, splits on the first '=' and gives a bare name an empty value.
    // It turns '+' into a space before percent-decoding, so %2B stays '+'. Names are decoded too,
    // malformed escapes stay as written, and invalid UTF-8 becomes U+FFFD.
    for (const auto& c : cases) EXPECT_EQ(parse_form(c.query), c.pairs) << c.query;
}

TEST(FormCodec, LookupTakesTheFirstPairWithTheExactName) {
    const auto pairs = parse_form("Code=upper&state=first&state=second&code=");
    // Names match case-sensitively, so "Code" is skipped. An empty value still counts as found,
    // unlike a missing name, which gives nullopt.
    EXPECT_EQ(first_value(pairs, "state"), "first");
    EXPECT_EQ(first_value(pairs, "code"), "");
    EXPECT_EQ(first_value(pairs, "error"), std::nullopt);
}

}  // namespace
}  // namespace kelvadra::core
