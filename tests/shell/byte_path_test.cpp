// The pieces of the bridge's byte path that need no display: the page
// tokens that bind it to one page load, and the base64 answer that the
// other path gives for the same bytes.
#include <gtest/gtest.h>

#include <set>

#include "shell/command_request.h"
#include "shell/gtk/page_tokens.h"

namespace kelvadra::shell::gtk {
namespace {

// The views are addresses of two ints, used only as identities, and a token is admitted only with
// the view and page number it was issued for.
TEST(PageTokens, AdmitOnlyTheViewAndPageTheyWereMadeFor) {
    int view_a = 0, view_b = 0;
    PageTokens tokens;
    std::string first = tokens.issue(&view_a, 1);
    std::string other_view = tokens.issue(&view_b, 1);
    struct Case {
        const char* what;
        std::string token;
        const void* view;
        std::uint64_t page;
        bool admitted;
    };
    // The never-issued token of 32 zeros has the same length and alphabet as real ones, so it is
    // refused by lookup, not by its shape.
    const Case cases[] = {
        {"its own view and page", first, &view_a, 1, true},
        {"the page replaced by the next load", first, &view_a, 2, false},
        {"another view", first, &view_b, 1, false},
        {"a token never issued", std::string(32, '0'), &view_a, 1, false},
        {"an empty token", "", &view_a, 1, false},
        {"the other view's own token", other_view, &view_b, 1, true},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens.admits(c.token, c.view, c.page), c.admitted) << c.what;
}

TEST(PageTokens, ANewTokenOrAClosedViewEndsTheOldOnes) {
    int view = 0;
    PageTokens tokens;
    std::string old_page = tokens.issue(&view, 1);
    // Issuing for page 2 on the same view revokes the page 1 token, and forget then drops the
    // view's current token as well.
    std::string new_page = tokens.issue(&view, 2);
    EXPECT_FALSE(tokens.admits(old_page, &view, 1));
    EXPECT_TRUE(tokens.admits(new_page, &view, 2));
    tokens.forget(&view);
    EXPECT_FALSE(tokens.admits(new_page, &view, 2));
}

// Each token is 32 lowercase hex digits, 128 bits, and all 100 drawn here must differ.
TEST(PageTokens, AreRandomHexOfThirtyTwoDigits) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string token = random_token();
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(BytesAnswer, IsQuotedStandardBase64WithPadding) {
    // Each three bytes become four characters: one byte gives two characters and ==, two bytes
    // give three and =, and seven bytes give 8 + 4 = 12. 0xff 0xfe becoming //4= shows the
    // standard alphabet with /, and the result is a quoted JSON string, so no bytes give two
    // quotes.
    const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
        {{}, R"("")"},
        {{0}, R"("AA==")"},
        {{0xff, 0xfe}, R"("//4=")"},
        {{0, 1, 0xff}, R"("AAH/")"},
        {{'S', 'E', 'C', 'R', 'E', 'T', '!'}, R"("U0VDUkVUIQ==")"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Responder::base64_json_string(bytes), text);
}

}  // namespace
}  // namespace kelvadra::shell::gtk
