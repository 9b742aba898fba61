#pragma once
// A pixel buffer that a page holds by resource id: straight RGBA, 8 bits a
// channel, rows top to bottom without padding. Plain bytes, so it can be
// freed on any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/quota.h"
#include "shell/resource_table.h"

namespace kelvadra::shell {

// Larger images are refused rather than decoded: 64 megapixels (256 MiB).
inline constexpr std::uint64_t max_image_pixels = 64ull * 1024 * 1024;
// What the images a page holds may take together: four of the largest.
inline constexpr std::uint64_t max_held_image_bytes = 1ull << 30;
// Image files larger than this are not read.
inline constexpr std::uint64_t max_image_file_bytes = 256ull * 1024 * 1024;

struct Image final : Resource {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    Quota::Hold held;  // the pixels' part of what the page's images may take
};

// Checks that the bytes are exactly width x height RGBA pixels.
std::expected<Image, std::string> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height);
// Told the size an image's header declares, before any memory is taken for
// its pixels; an error refuses the image with that text.
using PixelsAhead = std::function<std::expected<void, std::string>(std::uint32_t width, std::uint32_t height)>;
// Decodes an encoded image (PNG, JPEG, and whatever else the system's image
// loaders read).
std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes, const PixelsAhead& ahead = {});
// Reads a regular file of at most max_image_file_bytes; `shown` names it in errors.
std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::filesystem::path& path,
                                                                      const std::string& shown);

}  // namespace kelvadra::shell
