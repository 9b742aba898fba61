/*
 * Writes a double as decimal text. std::to_chars supplies the shortest round-trip digits in
 * scientific form, and the exponent then decides where the decimal point goes or whether an
 * exponent is written.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kelvadra::core {

std::string format_double(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");

    char buffer[64];
    // Scientific form of the shortest round-trip digits: d[.ddd]e±XX.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view sci(buffer, end - buffer);
    const auto e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

    std::string out = std::signbit(value) ? "-" : "";
    if (exponent >= -5 && exponent <= 15) {
        if (exponent >= 0) {
            const auto int_len = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= int_len) {
                // 1500.0 gives "1.5e+03": digits "15", exponent 3, int_len 4, so two zeros pad it
                // to "1500.0".
                out += digits + std::string(int_len - digits.size(), '0') + ".0";
            } else {
                out += digits.substr(0, int_len) + "." + digits.substr(int_len);
            }
        } else {
            // 0.00012 gives digits "12" and exponent -4, so three zeros follow the point:
            // "0.00012".
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        }
        return out;
    }
    // 1.5e-7 gives digits "15" and exponent -7, which print as "1.5e-7".
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
    return out;
}

}  // namespace kelvadra::core
