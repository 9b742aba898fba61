/*
 * Checks that width × height × bytes per pixel stays within kMaxPixelBytes, multiplying in 128
 * bits so the product cannot wrap, and builds a readable refusal otherwise.
 */
#include "commands/compress/pixel_budget.h"

namespace kelvadra::commands {

namespace {

// Up to 2^32 x 2^32 pixels of several bytes each: beyond 64 bits.
std::string decimal(unsigned __int128 value) {
    std::string text;
    do {
        // Digits come out least significant first, each put at the front; std::to_string has no
        // 128-bit overload.
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return text;
}

}  // namespace

std::expected<void, std::string> check_pixel_budget(const char* what, std::uint64_t width, std::uint64_t height,
                                                    std::uint64_t bytes_per_pixel) {
    // Example: 20000 x 10000 at 4 bytes is 800000000 bytes, over the limit.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(width) * height * bytes_per_pixel;
    if (bytes <= kMaxPixelBytes) return {};
    return std::unexpected(std::string(what) + " of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels would need " + decimal(bytes) + " bytes, more than the limit of " +
                           std::to_string(kMaxPixelBytes) + " bytes");
}

}  // namespace kelvadra::commands
