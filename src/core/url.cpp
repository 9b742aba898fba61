/*
 * Parses absolute URLs into a Url in one pass. parse_url trims the input and strips tabs and line
 * breaks, reads the scheme, and cuts the fragment and query off the end. For schemes with an
 * authority it then splits userinfo, host and port, and it resolves the path with parse_path. Each
 * part is percent-encoded with its own EncodeSet. serialize_head joins the parts again, with or
 * without credentials. Special schemes (those with a default port, plus "file") also accept "\" as
 * a slash.
 */
#include "core/url.h"

#include <vector>

#include "core/form_codec.h"

namespace kelvadra::core {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// These ports also decide is_special, and a port equal to one of them is not stored.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special(std::string_view scheme) { return default_port(scheme).has_value() || scheme == "file"; }

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Every set encodes bytes outside printable ASCII. SpecialQuery and Path extend Query, and
// Userinfo extends Path, so "'" is encoded in a special query but kept in other queries.
bool in_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery: return in_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path: return in_set(c, EncodeSet::Query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
        return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
               (c >= '[' && c <= '^') || c == '|';
    }
    return true;
}

std::string encode(std::string_view text, EncodeSet set) {
    std::string out;
    for (unsigned char c : text) {
        if (in_set(c, set)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    c = to_lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::expected<std::string, std::string> parse_host(std::string_view input, bool special) {
    if (input.starts_with('[')) {
        // An IPv6 literal is only checked for hex digits, ":" and ".", and is lower-cased; "[]" is
        // refused by its size.
        if (!input.ends_with(']') || input.size() < 3) return std::unexpected<std::string>("invalid IPv6 address");
        std::string out = "[";
        for (char c : input.substr(1, input.size() - 2)) {
            if (!(hex_value(c) >= 0 || c == ':' || c == '.')) return std::unexpected<std::string>("invalid IPv6 address");
            out += to_lower(c);
        }
        return out + "]";
    }
    if (!special) {
        for (char c : input)
            if (std::string_view(" #/<>?@[\\]^|").find(c) != std::string_view::npos)
                return std::unexpected<std::string>("invalid domain character");
        // A host of a non-special scheme keeps its case, and only bytes outside printable ASCII
        // are escaped.
        return encode(input, EncodeSet::C0Control);
    }
    if (input.empty()) return std::unexpected<std::string>("empty host");
    std::string domain;
    // Special hosts are decoded first: "ex%41mple" becomes "exAmple" and then "example". A decoded
    // "%" or any non-ASCII byte is refused.
    for (char c : percent_decode(input)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return std::unexpected<std::string>("invalid international domain name");
        if (u <= 0x20 || u == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos)
            return std::unexpected<std::string>("invalid domain character");
        domain += to_lower(c);
    }
    return domain;
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
    // Two bytes must be a literal ".."; longer forms accept encoded dots in either case, for
    // example ".%2E".
    if (s.size() == 2) return s == "..";
    std::string lowered;
    for (char c : s) lowered += to_lower(c);
    return lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

// Splits at "/" (and "\" for special schemes), resolves "." and "..", and
// encodes each segment.
std::string parse_path(std::string_view input, bool special) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // One leading slash is consumed. An empty path stays empty for a non-special scheme and
    // becomes "/" for a special one.
    if (!input.empty() && (input[0] == '/' || (special && input[0] == '\\'))) start = 1;
    else if (input.empty() && !special) return "";
    while (true) {
        std::size_t end = start;
        while (end < input.size() && !(input[end] == '/' || (special && input[end] == '\\'))) ++end;
        const auto segment = input.substr(start, end - start);
        const bool last = end >= input.size();
        // "/a/b/../c" pushes a and b, pops b at "..", and then pushes c, giving "/a/c". A final
        // ".." or "." adds an empty segment that keeps the trailing slash, so "/a/.." becomes "/".
        if (is_double_dot(segment)) {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(encode(segment, EncodeSet::Path));
        }
        if (last) break;
        start = end + 1;
    }
    std::string path;
    for (const auto& s : segments) path += "/" + s;
    return path.empty() ? "/" : path;
}

}  // namespace

std::expected<Url, std::string> parse_url(std::string_view raw) {
    // Leading and trailing C0 controls and blanks go, as do tabs and line
    // breaks anywhere.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
    std::string input;
    for (char c : raw)
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    std::string_view rest = input;

    Url url;
    // The scheme must start with a letter and end at ":". "/path" and "1a:b" are refused.
    if (rest.empty() || !is_alpha(rest[0])) return std::unexpected<std::string>("relative URL without a base");
    std::size_t colon = 0;
    while (colon < rest.size() && (is_alpha(rest[colon]) || is_digit(rest[colon]) || rest[colon] == '+' ||
                                   rest[colon] == '-' || rest[colon] == '.'))
        ++colon;
    if (colon >= rest.size() || rest[colon] != ':') return std::unexpected<std::string>("relative URL without a base");
    for (char c : rest.substr(0, colon)) url.scheme += to_lower(c);
    rest.remove_prefix(colon + 1);
    const bool special = is_special(url.scheme);

    // Fragment and query come off the end first.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = encode(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        url.query = encode(rest.substr(q + 1), special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        rest = rest.substr(0, q);
    }

    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    bool has_authority = false;
    if (special && url.scheme != "file") {
        while (!rest.empty() && is_slash(rest[0])) rest.remove_prefix(1);
        has_authority = true;
    } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
        rest.remove_prefix(2);
        has_authority = true;
    }

    if (has_authority) {
        std::size_t end = 0;
        while (end < rest.size() && !is_slash(rest[end])) ++end;
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        // The last "@" ends the userinfo, so an earlier "@" stays in the name or password, where
        // Userinfo encoding writes it as %40. The first ":" separates name from password.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            auto userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            auto sep = userinfo.find(':');
            url.username = encode(userinfo.substr(0, sep), EncodeSet::Userinfo);
            if (sep != std::string_view::npos) url.password = encode(userinfo.substr(sep + 1), EncodeSet::Userinfo);
        }
        std::string_view host_text = authority;
        std::optional<std::string_view> port_text;
        const auto bracket = authority.rfind(']');
        // A colon counts as the port separator only after any "]", so the colons of "[::1]" stay
        // in the host.
        if (auto pc = authority.rfind(':'); pc != std::string_view::npos && (bracket == std::string_view::npos || pc > bracket)) {
            host_text = authority.substr(0, pc);
            port_text = authority.substr(pc + 1);
        }
        if (url.scheme == "file" && host_text.empty()) {
            url.host = "";
        } else {
            auto host = parse_host(host_text, special);
            if (!host) return std::unexpected(host.error());
            url.host = *host;
        }
        if (port_text && !port_text->empty()) {
            unsigned long value = 0;
            for (char c : *port_text) {
                if (!is_digit(c)) return std::unexpected<std::string>("invalid port number");
                value = value * 10 + static_cast<unsigned long>(c - '0');
                // Checked after each digit, so "65536" fails at its last digit; leading zeros
                // pass, and "0080" reads as 80.
                if (value > 65535) return std::unexpected<std::string>("invalid port number");
            }
            if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
        }
        url.path = parse_path(rest, special);
    } else if (special || (!rest.empty() && rest[0] == '/')) {
        url.path = parse_path(rest, special);
    } else {
        // A non-special URL without a leading slash keeps an opaque path with only controls
        // escaped: "mailto:a@b" has the path "a@b".
        url.path = encode(rest, EncodeSet::C0Control);
    }
    return url;
}

namespace {

std::string serialize_head(const Url& url, bool with_credentials) {
    std::string out = url.scheme + ":";
    if (url.host) {
        out += "//";
        // Credentials are written only when asked for and when one of them is non-empty.
        // serialize_without_query passes false and so drops them along with query and fragment.
        if (with_credentials && (!url.username.empty() || !url.password.empty())) {
            out += url.username;
            if (!url.password.empty()) out += ":" + url.password;
            out += "@";
        }
        out += *url.host;
        if (url.port) out += ":" + std::to_string(*url.port);
    } else if (url.path.starts_with("//")) {
        out += "/.";
    }
    return out + url.path;
}

}  // namespace

std::string Url::serialize_without_query() const { return serialize_head(*this, false); }

std::string Url::serialize() const {
    std::string out = serialize_head(*this, true);
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

}  // namespace kelvadra::core
