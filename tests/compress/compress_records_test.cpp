/*
 * Tests read_compress_items, which turns a parsed JSON array into CompressItems or returns the
 * first error as text, and write_compress_results, which turns results back into JSON text. Each
 * item may be an object keyed by field name or a seven-element array in field order. The refused
 * cases fix the exact error messages, which name the JSON type or value found and what was
 * expected.
 */
#include <gtest/gtest.h>

#include "commands/compress/compress_records.h"

namespace kelvadra::commands {
namespace {

using nlohmann::json;

std::expected<std::vector<CompressItem>, std::string> read(const char* text) {
    // Parses the text first, so only well-formed JSON reaches the reader.
    return read_compress_items(json::parse(text));
}

struct RefusedCase {
    const char* items;
    const char* error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.items; }

class RefusedItems : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedItems, FailWithTheReadersMessage) {
    const auto result = read(GetParam().items);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().error);
}

// A valid object with input, format, quality and keep_aspect. extra is pasted before the closing
// brace, so a repeated key there replaces the earlier value, because the last value read counts.
#define ITEM(extra) R"({"input":"/p.jpg","format":"jpg","quality":80,"keep_aspect":false)" extra "}"

// Ranges follow the field types: quality takes 0..255, width and height 0..4294967295, and
// target_kb any unsigned 64-bit value. A number with a fraction or exponent, such as 80.0 or 8e1,
// is floating point and is refused even when whole. A missing input or quality is named by its
// key. The array form needs exactly seven elements, read one by one, so a wrong type early on is
// reported before a short length.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedItems,
    ::testing::Values(
        RefusedCase{R"({"a":1})", "invalid type: map, expected a sequence"},
        RefusedCase{R"("x")", R"(invalid type: string "x", expected a sequence)"},
        RefusedCase{R"(["photo.jpg"])", R"(invalid type: string "photo.jpg", expected struct CompressItem)"},
        RefusedCase{R"([5])", "invalid type: integer `5`, expected struct CompressItem"},
        RefusedCase{R"([null])", "invalid type: null, expected struct CompressItem"},
        RefusedCase{"[" ITEM(R"(,"quality":80.0)") "]", "invalid type: floating point `80.0`, expected u8"},
        RefusedCase{R"([{"input":"/p","format":"jpg","quality":8e1,"keep_aspect":false}])",
                    "invalid type: floating point `80.0`, expected u8"},
        RefusedCase{R"([{"input":"/p","format":"jpg","quality":256,"keep_aspect":false}])",
                    "invalid value: integer `256`, expected u8"},
        RefusedCase{R"([{"input":"/p","format":"jpg","quality":-1,"keep_aspect":false}])",
                    "invalid value: integer `-1`, expected u8"},
        RefusedCase{R"([{"input":"/p","format":"jpg","quality":"80","keep_aspect":false}])",
                    R"(invalid type: string "80", expected u8)"},
        RefusedCase{"[" ITEM(R"(,"target_kb":-5)") "]", "invalid value: integer `-5`, expected u64"},
        RefusedCase{"[" ITEM(R"(,"width":4294967296)") "]", "invalid value: integer `4294967296`, expected u32"},
        RefusedCase{"[" ITEM(R"(,"height":1.5)") "]", "invalid type: floating point `1.5`, expected u32"},
        RefusedCase{R"([{"input":"/p","format":"jpg","quality":80,"keep_aspect":"true"}])",
                    R"(invalid type: string "true", expected a boolean)"},
        RefusedCase{R"([{"input":"/p","format":"jpg","quality":80,"keep_aspect":null}])",
                    "invalid type: null, expected a boolean"},
        RefusedCase{R"([{"input":5,"format":"jpg","quality":80,"keep_aspect":false}])",
                    "invalid type: integer `5`, expected a string"},
        RefusedCase{R"([{"Input":"/p","format":"jpg","quality":80,"keep_aspect":false}])", "missing field `input`"},
        RefusedCase{R"([{"input":"/p","format":"jpg"}])", "missing field `quality`"},
        RefusedCase{R"([{"format":"jpg","quality":80}])", "missing field `input`"},
        // Members are read in key order: "format" comes before "quality".
        RefusedCase{R"([{"quality":-1,"format":7,"input":"/p","keep_aspect":false}])",
                    "invalid type: integer `7`, expected a string"},
        RefusedCase{R"([["/p","png",90]])", "invalid length 3, expected struct CompressItem with 7 elements"},
        RefusedCase{R"([[]])", "invalid length 0, expected struct CompressItem with 7 elements"},
        RefusedCase{R"([["/p",1,90]])", "invalid type: integer `1`, expected a string"},
        RefusedCase{R"([["/p","png",90,null,600,true,null,1]])", "invalid length 8, expected fewer elements in array"},
        RefusedCase{R"([["/p","png",90,null,600,null,null]])", "invalid type: null, expected a boolean"},
        // The first failing element ends the reading.
        RefusedCase{"[" ITEM("") R"(,"bad",{"input":1}])", R"(invalid type: string "bad", expected struct CompressItem)"}));

TEST(CompressItems, ObjectWithOnlyRequiredFieldsLeavesOptionalsAbsent) {
    // An explicit null for width or target_kb reads the same as leaving the key out.
    for (const char* text : {"[" ITEM("") "]", "[" ITEM(R"(,"width":null,"target_kb":null)") "]"}) {
        const auto items = read(text);
        ASSERT_TRUE(items.has_value()) << items.error();
        ASSERT_EQ(items->size(), 1u);
        const CompressItem& it = items->front();
        EXPECT_EQ(it.input, "/p.jpg");
        EXPECT_EQ(it.format, "jpg");
        EXPECT_EQ(it.quality, 80);
        EXPECT_FALSE(it.keep_aspect);
        EXPECT_FALSE(it.width.has_value());
        EXPECT_FALSE(it.height.has_value());
        EXPECT_FALSE(it.target_kb.has_value());
    }
}

TEST(CompressItems, ArrayFormReadsTheSevenFieldsInOrder) {
    // The array order is input, format, quality, width, height, keep_aspect, target_kb; input
    // keeps its surrounding spaces.
    const auto items = read(R"([[" /p.png ","png",90,null,600,true,null]])");
    ASSERT_TRUE(items.has_value()) << items.error();
    const CompressItem& it = items->at(0);
    EXPECT_EQ(it.input, " /p.png ");  // used unchanged
    EXPECT_EQ(it.format, "png");
    EXPECT_EQ(it.quality, 90);
    EXPECT_FALSE(it.width.has_value());
    EXPECT_EQ(it.height, 600u);
    EXPECT_TRUE(it.keep_aspect);
    EXPECT_FALSE(it.target_kb.has_value());
}

TEST(CompressItems, RangesAtTheirEdgesAndRepeatedKeys) {
    // Unknown keys, including the differently cased Input, are skipped whatever their values, and
    // each numeric field accepts its type's extreme values.
    const auto one = read(R"([{"input":"a","format":"x","quality":0,"quality":255,"width":4294967295,"height":0,
        "keep_aspect":true,"target_kb":18446744073709551615,"Input":{"ignored":[1,2]},"zzz":1.5}])");
    ASSERT_TRUE(one.has_value()) << one.error();
    EXPECT_EQ(one->at(0).quality, 255);  // the value written last counts
    EXPECT_EQ(one->at(0).width, 4294967295u);
    EXPECT_EQ(one->at(0).height, 0u);
    EXPECT_EQ(one->at(0).target_kb, 18446744073709551615ull);
}

TEST(CompressItems, EmptyArrayReadsAsEmptyList) {
    const auto items = read("[]");
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->empty());
}

TEST(CompressResults, WrittenCompactWithSevenKeysInOrder) {
    CompressResult failed;
    failed.input = "C:\\in \"x\".jpg";
    failed.error = "missing \"file\"";
    CompressResult done;
    done.input = "/a/photo.jpg";
    done.output = "/out/photo.jpg";
    done.ok = true;
    done.size_kb = 18446744073709551615ull;
    done.width = 4294967295u;
    done.height = 1;
    // Results are written without spaces, with keys in the order input, output, ok, size_kb,
    // width, height, error. An absent error is written as null, quotes and backslashes are
    // escaped, and the 64-bit maximum is written exactly.
    EXPECT_EQ(write_compress_results({failed, done}),
              R"([{"input":"C:\\in \"x\".jpg","output":"","ok":false,"size_kb":0,"width":0,"height":0,)"
              R"("error":"missing \"file\""},)"
              R"({"input":"/a/photo.jpg","output":"/out/photo.jpg","ok":true,"size_kb":18446744073709551615,)"
              R"("width":4294967295,"height":1,"error":null}])");
    EXPECT_EQ(write_compress_results({}), "[]");
}

TEST(CompressResults, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    CompressResult r;
    r.input = std::string("/a/\xff.png");
    // A byte that is not valid UTF-8 becomes U+FFFD, encoded as EF BF BD; the first 22 characters
    // cover the whole input value.
    EXPECT_EQ(write_compress_results({r}).substr(0, 22), "[{\"input\":\"/a/\xEF\xBF\xBD.png\"");
}

}  // namespace
}  // namespace kelvadra::commands
