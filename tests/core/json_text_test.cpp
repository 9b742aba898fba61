/*
 * Checks parse_json_text: exactly one JSON value with only white space around it, integers kept
 * apart from floats, the last of repeated keys winning, and a nesting limit. Faults must end in a
 * line and column without echoing the input or the library's exception prefix. It also pins
 * compact_json's key order, escaping and number text.
 */
#include <gtest/gtest.h>

#include "core/json_text.h"

namespace kelvadra::core {
namespace {

using nlohmann::json;

TEST(JsonText, ParsesOneValueWithWhiteSpaceAround) {
    auto value = parse_json_text(" \n{\"succ\":1,\"user\":{\"uid\":10086}}\t");
    ASSERT_TRUE(value) << value.error();
    EXPECT_TRUE((*value)["succ"].is_number_integer());
    EXPECT_EQ((*value)["user"]["uid"], 10086);
    EXPECT_TRUE(parse_json_text("[]")->is_array());
    EXPECT_TRUE(parse_json_text("\"x\"")->is_string());
}

TEST(JsonText, KeepsIntegersApartFromFloats) {
    // The largest unsigned and smallest signed 64-bit values keep integer types, while a 25-digit
    // integer only fits as a float.
    EXPECT_TRUE(parse_json_text("18446744073709551615")->is_number_unsigned());
    EXPECT_TRUE(parse_json_text("-9223372036854775808")->is_number_integer());
    EXPECT_TRUE(parse_json_text("1.0")->is_number_float());
    EXPECT_TRUE(parse_json_text("1e0")->is_number_float());
    EXPECT_TRUE(parse_json_text("1234567890123456789012345")->is_number_float());
}

TEST(JsonText, RepeatedKeyKeepsItsLastValue) {
    auto value = parse_json_text("{\"succ\":0,\"succ\":1}");
    ASSERT_TRUE(value);
    // Only one key survives, holding the later value.
    EXPECT_EQ(compact_json(*value), "{\"succ\":1}");
}

TEST(JsonText, FaultsEndWithLineAndColumnAndNeverQuoteTheInput) {
    struct Case {
        std::string text;
        std::string ends_with;
    } cases[] = {
        {"", " at line 1 column 1"},
        {"   ", " at line 1 column 4"},
        {"{\"a\":1} x", " at line 1 column 9"},
        {"{\n \"token\": secret}", " at line 2 column 11"},
        {"{\"a\":\"中\" ]", " at line 1 column 10"},
        {"[1e400]", " at line 1 column 2"},
    };
    // Columns count characters, not bytes: in {"a":"中" ] the bracket is column 10 although 中 takes
    // three bytes. Three spaces report column 4, one past the end. The word "secret" from the
    // input must never appear in the message.
    for (const auto& c : cases) {
        auto value = parse_json_text(c.text);
        ASSERT_FALSE(value) << c.text;
        EXPECT_TRUE(value.error().ends_with(c.ends_with)) << c.text << " -> " << value.error();
        EXPECT_EQ(value.error().find("secret"), std::string::npos) << value.error();
        EXPECT_EQ(value.error().find("json.exception"), std::string::npos) << value.error();
    }
}

TEST(JsonText, OnlyWhiteSpaceMayStandAroundTheValue) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        std::string ends_with;
    } cases[] = {
        {"NUL and junk after the value", "{\"succ\":1}\0junk"s, " at line 1 column 11"},
        {"NUL alone after the value", "{\"succ\":1}\0"s, " at line 1 column 11"},
        {"NUL after white space", "{} \n\0"s, " at line 2 column 1"},
        {"NUL before the value", "\0{}"s, " at line 1 column 1"},
        {"NUL inside a string", "{\"a\":\"x\0y\"}"s, " at line 1 column 8"},
        {"a fault before the NUL comes first", "{x}\0"s, " at line 1 column 2"},
        {"byte order mark", "\xEF\xBB\xBF{\"succ\":1}", " at line 1 column 1"},
        {"byte order mark after white space", " \xEF\xBB\xBF{}", " at line 1 column 2"},
    };
    // NUL counts as a stray character: after {"succ":1}, which is ten characters, it is reported
    // at column 11. A UTF-8 byte order mark is refused at its own position.
    for (const auto& c : cases) {
        auto value = parse_json_text(c.text);
        ASSERT_FALSE(value) << c.name;
        EXPECT_TRUE(value.error().ends_with(c.ends_with)) << c.name << " -> " << value.error();
    }
}

TEST(JsonText, NestingBeyondTheLimitIsAFaultWhereItGoesTooDeep) {
    const auto arrays = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const auto objects = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) text += "{\"a\":";
        return text + "0" + std::string(levels, '}');
    };
    // The fault column is where the first level past kMaxJsonNesting opens. For arrays that is the
    // (kMaxJsonNesting+1)-th bracket. For objects, where each level takes five characters, it is
    // column 5·kMaxJsonNesting+1. Unclosed input stops at the same place.
    const std::string too_deep_at = " at line 1 column ";
    ASSERT_TRUE(parse_json_text(arrays(kMaxJsonNesting)));
    ASSERT_TRUE(parse_json_text(objects(kMaxJsonNesting)));
    struct Case {
        const char* name;
        std::string text;
        std::string ends_with;
    } cases[] = {
        {"one level too deep", arrays(kMaxJsonNesting + 1), too_deep_at + std::to_string(kMaxJsonNesting + 1)},
        {"200,000 arrays", arrays(200'000), too_deep_at + std::to_string(kMaxJsonNesting + 1)},
        {"200,000 arrays never closed", std::string(200'000, '['), too_deep_at + std::to_string(kMaxJsonNesting + 1)},
        {"200,000 objects", objects(200'000), too_deep_at + std::to_string(5 * kMaxJsonNesting + 1)},
        {"brackets in strings do not count", "[\"" + std::string(300, '[') + "\"," + arrays(kMaxJsonNesting) + "]",
         too_deep_at + std::to_string(304 + kMaxJsonNesting)},
    };
    // In the string case the opening bracket, quoted string and comma take 304 characters, and the
    // outer array is level 1. The kMaxJsonNesting-th bracket after them, at column
    // 304+kMaxJsonNesting, is therefore one too deep.
    for (const auto& c : cases) {
        auto value = parse_json_text(c.text);
        ASSERT_FALSE(value) << c.name;
        EXPECT_TRUE(value.error().ends_with(c.ends_with)) << c.name << " -> " << value.error();
    }
}

TEST(JsonText, CompactTextSortsKeysAndEscapesControlCharacters) {
    json value = json::parse(R"({"b":[1,-2,true,null],"a":{"z":"\"\\\b\f\n\r\t\u0001\u001f/é中"},"中":1.5,"Z":0})");
    EXPECT_EQ(compact_json(value),
              "{\"Z\":0,\"a\":{\"z\":\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f/é中\"},\"b\":[1,-2,true,null],\"中\":1.5}");
    EXPECT_EQ(compact_json(json::parse("{\"msg\":\"x\",\"succ\":0}")), "{\"msg\":\"x\",\"succ\":0}");
    // Integral floats keep a ".0", and exponent form starts at 1e16.
    EXPECT_EQ(compact_json(json::parse("[1e16, 0.00001, 1.0]")), "[1e+16,0.00001,1.0]");
}

}  // namespace
}  // namespace kelvadra::core
