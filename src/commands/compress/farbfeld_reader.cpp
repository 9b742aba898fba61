/*
 * Reads a farbfeld file into a libvips image. It checks the 16-byte header (signature, big-endian
 * width and height), refuses zero or oversized sides and images over the pixel budget, and reads
 * the whole pixel data into one g_try_malloc buffer. Each 16-bit sample is swapped to native order
 * in place, and the buffer goes to image_from_pixels as a 4-band ushort RGB16 image.
 */
#include "commands/compress/farbfeld_reader.h"

#include <cstdint>
#include <cstring>

#include "commands/compress/pixel_budget.h"
#include "commands/compress/vips_memory_image.h"

namespace kelvadra::commands {

namespace {

constexpr char kMagic[8] = {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'};
constexpr std::size_t kHeaderBytes = 16;
constexpr std::uint64_t kBytesPerPixel = 8;

// Most significant byte first: bytes 00 00 01 00 give 256.
std::uint32_t big_endian_u32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::expected<VipsImagePtr, std::string> read_farbfeld(BufferedFileReader& reader) {
    std::uint8_t header[kHeaderBytes];
    auto got = reader.read(header, sizeof header);
    if (!got) return std::unexpected(got.error());
    // A short header and a wrong signature give the same error.
    if (*got < sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        return std::unexpected("not a farbfeld image: the file does not start with its signature");
    }
    const std::uint32_t width = big_endian_u32(header + 8);
    const std::uint32_t height = big_endian_u32(header + 12);
    // Bounding both sides by VIPS_MAX_COORD keeps the int casts at image_from_pixels in range.
    if (width == 0 || height == 0 || width > VIPS_MAX_COORD || height > VIPS_MAX_COORD) {
        return std::unexpected("farbfeld image has an unusable size of " + std::to_string(width) + " x " +
                               std::to_string(height));
    }
    // Checked before the multiplication and allocation; at 8 bytes per pixel, 1000 x 1000 needs
    // 8,000,000 bytes.
    if (auto fits = check_pixel_budget("the image", width, height, kBytesPerPixel); !fits) {
        return std::unexpected(fits.error());
    }
    const std::size_t bytes = std::size_t{width} * height * kBytesPerPixel;
    auto* pixels = static_cast<std::uint8_t*>(g_try_malloc(bytes));
    if (pixels == nullptr) return std::unexpected("out of memory for the decoded image");
    got = reader.read(pixels, bytes);
    // A short or failed read frees the buffer; a reader error is reported before the early-end
    // text.
    if (!got || *got < bytes) {
        g_free(pixels);
        if (!got) return std::unexpected(got.error());
        return std::unexpected("farbfeld image data ends early");
    }
    // Stored big-endian; libvips wants native order.
    auto* samples = reinterpret_cast<std::uint16_t*>(pixels);
    for (std::size_t i = 0; i < bytes / 2; ++i) {
        // Both bytes of sample i are read before samples[i], which overlays them, is written, so
        // the swap works in place: 0x12, 0x34 become 0x1234.
        samples[i] = static_cast<std::uint16_t>((pixels[2 * i] << 8) | pixels[2 * i + 1]);
    }
    return image_from_pixels(pixels, bytes, static_cast<int>(width), static_cast<int>(height), 4, VIPS_FORMAT_USHORT,
                             VIPS_INTERPRETATION_RGB16);
}

}  // namespace kelvadra::commands
