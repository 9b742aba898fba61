#pragma once
// The most memory one image's pixels may take, for decoded sources and for
// resized images alike, so a huge request fails its item instead of the
// process.

#include <cstdint>
#include <expected>
#include <string>

namespace kelvadra::commands {

inline constexpr std::uint64_t kMaxPixelBytes = 536870912;  // 512 MiB

// `what` starts the message, e.g. "the image".
std::expected<void, std::string> check_pixel_budget(const char* what, std::uint64_t width, std::uint64_t height,
                                                    std::uint64_t bytes_per_pixel);

}  // namespace kelvadra::commands
