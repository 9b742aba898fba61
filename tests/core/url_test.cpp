/*
 * Checks parse_url and its serialisation against browser behaviour: scheme and host lower-cased,
 * dot segments resolved, default ports dropped, white space trimmed and inner spaces escaped.
 * Non-special schemes are kept as written, and inputs that are no absolute URL are refused.
 */
#include <gtest/gtest.h>

#include "core/url.h"

namespace kelvadra::core {
namespace {

TEST(Url, ParsesTheParts) {
    auto url = parse_url("HTTPS://User:Pw@WWW.Orvane.COM:8443/a/./b/../c?code=1&state=x#frag");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "User");
    EXPECT_EQ(url->password, "Pw");
    EXPECT_EQ(url->host, "www.orvane.com");
    EXPECT_EQ(url->port, 8443);
    // "./" and "b/.." are resolved away, leaving /a/c.
    EXPECT_EQ(url->path, "/a/c");
    EXPECT_EQ(url->query, "code=1&state=x");
    EXPECT_EQ(url->fragment, "frag");
    EXPECT_EQ(url->serialize(), "https://User:Pw@www.orvane.com:8443/a/c?code=1&state=x#frag");
    // This form drops user name, password, query and fragment but keeps the explicit non-default
    // port.
    EXPECT_EQ(url->serialize_without_query(), "https://www.orvane.com:8443/a/c");
}

TEST(Url, SerialisesAsBrowsersDo) {
    struct Case {
        const char* input;
        const char* serialised;
    } cases[] = {
        {"https://www.orvane.com", "https://www.orvane.com/"},
        {"http://example.com:80/", "http://example.com/"},
        {"https://example.com:443", "https://example.com/"},
        {"  http://example.com/a b\n", "http://example.com/a%20b"},
        {"http:\\\\example.com\\x\\y", "http://example.com/x/y"},
        {"http://example.com/%2e/x/..", "http://example.com/"},
        {"http://EX%41MPLE.com/", "http://example.com/"},
        {"http://example.com/?q=a b'", "http://example.com/?q=a%20b%27"},
        {"http://example.com/#a b", "http://example.com/#a%20b"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"about:blank", "about:blank"},
        {"file:///etc/hosts", "file:///etc/hosts"},
    };
    // For http, backslashes act as slashes and %2e counts as a dot segment. A percent-escaped host
    // is decoded and lower-cased, and a quote in the query is escaped. mailto, javascript, about
    // and file URLs keep their text.
    for (const auto& c : cases) {
        auto url = parse_url(c.input);
        ASSERT_TRUE(url) << c.input << ": " << url.error();
        EXPECT_EQ(url->serialize(), c.serialised) << c.input;
    }
}

TEST(Url, RefusesWhatIsNoAbsoluteUrl) {
    // The refused inputs are these: a missing scheme or host, a scheme starting with a digit, a
    // space in the host, a port above 65535 or containing a letter, an unclosed IPv6 bracket, and
    // a host with non-ASCII letters.
    for (const char* input : {"", "www.orvane.com", "/path", "1http://x", "http://", "http://exa mple.com/",
                              "http://example.com:99999/", "http://example.com:8a/", "http://[::1/", "http://例子.测试/"}) {
        auto url = parse_url(input);
        EXPECT_FALSE(url) << input;
        if (!url) {
            // Each refusal must carry a message.
            EXPECT_FALSE(url.error().empty());
        }
    }
}

}  // namespace
}  // namespace kelvadra::core
