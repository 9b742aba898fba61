/*
 * Checks the helpers that read loosely typed JSON replies. value_to_string turns numbers, booleans
 * and strings into text and refuses null, arrays and objects. value_is_truthy accepts only a
 * narrow set of forms. find_member looks up keys in objects only, and format_double gives digits
 * that read back exactly. Each pointer-taking helper also accepts a null pointer.
 */
#include <gtest/gtest.h>

#include "core/json_values.h"
#include "core/number_text.h"

namespace kelvadra::core {
namespace {

using nlohmann::json;

TEST(JsonValues, ValueToString) {
    struct Case {
        const char* json_text;
        std::optional<std::string> text;
    } cases[] = {
        {"10086", "10086"},
        {"-5", "-5"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.0", "1.0"},
        {"0.5", "0.5"},
        {"123.25", "123.25"},
        {"0.00001", "0.00001"},
        {"0.000001", "1e-6"},
        {"1e15", "1000000000000000.0"},
        {"1e16", "1e+16"},
        {"1.5e-7", "1.5e-7"},
        {"1.2345678901234568e+20", "1.2345678901234568e+20"},
        {"1234567890123456789012345", "1.2345678901234568e+24"},
        {"0.0", "0.0"},
        {"-0.0", "-0.0"},
        {"-2.5e20", "-2.5e+20"},
        {"0.1", "0.1"},
        {"true", "1"},
        {"false", "0"},
        {"\"  padded  \"", "  padded  "},
        {"\"\"", ""},
        {"null", std::nullopt},
        {"[]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        const json value = json::parse(c.json_text);
        // Integers print as written; floats print shortest, with ".0" added when integral. Plain
        // form holds from 1e-5 to below 1e16, so 0.00001 stays plain but 0.000001 becomes 1e-6.
        // Booleans become "1" and "0", and strings keep their padding.
        EXPECT_EQ(value_to_string(&value), c.text) << c.json_text;
    }
    EXPECT_EQ(value_to_string(nullptr), std::nullopt);
}

TEST(JsonValues, ValueIsTruthy) {
    struct Case {
        const char* json_text;
        bool truthy;
    } cases[] = {
        {"1", true},
        {"true", true},
        {"\"1\"", true},
        {"\" TRUE \"", true},
        {"\"Success\"", true},
        {"\"\u3000true\u3000\"", true},
        {"\"\\ttrue\\n\"", true},
        {"1.0", false},
        {"1e0", false},
        {"2", false},
        {"0", false},
        {"-1", false},
        {"false", false},
        {"\"yes\"", false},
        {"\"0\"", false},
        {"\"1.0\"", false},
        {"\"ｔｒｕｅ\"", false},
        {"\" 1 1 \"", false},
        {"null", false},
        {"[1]", false},
        {"{\"succ\":1}", false},
    };
    for (const auto& c : cases) {
        const json value = json::parse(c.json_text);
        // Truthy means the integer 1, true, or a string that, after trimming Unicode white space,
        // is "1", "true" or "success" in any ASCII case. Floats such as 1.0, other numbers,
        // fullwidth letters and inner spaces all fail.
        EXPECT_EQ(value_is_truthy(&value), c.truthy) << c.json_text;
    }
    EXPECT_FALSE(value_is_truthy(nullptr));
}

TEST(JsonValues, MembersAreFoundOnlyInObjects) {
    const json reply = json::parse(R"({"user":null,"succ":1})");
    ASSERT_NE(find_member(reply, "user"), nullptr);
    // A member holding null is found and returned, unlike a missing member.
    EXPECT_TRUE(find_member(reply, "user")->is_null());
    EXPECT_EQ(find_member(reply, "msg"), nullptr);
    EXPECT_EQ(find_member(json::parse("[]"), "succ"), nullptr);
    EXPECT_EQ(find_member(json::parse("\"succ\""), "succ"), nullptr);
    EXPECT_EQ(find_member(nullptr, "succ"), nullptr);
}

TEST(NumberText, ShortestDigitsReadBack) {
    // The values include the smallest normal and the largest finite double, where too few digits
    // would not round-trip.
    for (double v : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e300, 2.2250738585072014e-308, 1.7976931348623157e308, 123456.789e-3})
        EXPECT_EQ(std::stod(format_double(v)), v) << format_double(v);
}

}  // namespace
}  // namespace kelvadra::core
