/*
 * Resizes a libvips image to an exact pixel size. resize_exact first refuses targets over the
 * pixel budget or the library's coordinate limit, then reduces vertically and horizontally with
 * Lanczos3 through reduce_axis, hands any growing axis to lanczos_enlarge, and checks the final
 * size. reduce_axis puts a whole-factor box shrink before Lanczos when one pass would reduce by
 * too much.
 */
#include "commands/compress/resize_exact.h"

#include <cmath>

#include "commands/compress/lanczos_enlarge.h"
#include "commands/compress/pixel_budget.h"

namespace kelvadra::commands {

namespace {

// libvips' Lanczos3 reduction has room for factors up to about 330; beyond
// this, a box pre-shrink by a whole factor first brings it down.
constexpr double kMaxLanczosFactor = 256.0;
constexpr double kFactorAfterPreShrink = 128.0;

enum class Axis { horizontal, vertical };

std::expected<VipsImagePtr, std::string> reduce_axis(VipsImagePtr image, Axis axis, int target) {
    const int source = axis == Axis::horizontal ? image->Xsize : image->Ysize;
    // The caller only reduces, so the target is below the source and the factor above 1.
    double factor = static_cast<double>(source) / target;
    if (factor > kMaxLanczosFactor) {
        // Example: 10000 rows to 20 gives factor 500; whole = floor(500 / 128) = 3, a shrink to
        // about 3333 rows, then Lanczos reduces by about 166.65.
        const int whole = static_cast<int>(std::floor(factor / kFactorAfterPreShrink));
        VipsImage* shrunk = nullptr;
        const int failed = axis == Axis::horizontal ? vips_shrinkh(image.get(), &shrunk, whole, nullptr)
                                                    : vips_shrinkv(image.get(), &shrunk, whole, nullptr);
        if (failed != 0) return std::unexpected(vips_failure_text());
        image.reset(shrunk);
        factor = static_cast<double>(axis == Axis::horizontal ? image->Xsize : image->Ysize) / target;
    }
    // After a pre-shrink that lands exactly on the target, the Lanczos pass is skipped.
    if (factor == 1.0) return image;
    VipsImage* reduced = nullptr;
    const int failed = axis == Axis::horizontal
                           ? vips_reduceh(image.get(), &reduced, factor, "kernel", VIPS_KERNEL_LANCZOS3, nullptr)
                           : vips_reducev(image.get(), &reduced, factor, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    if (failed != 0) return std::unexpected(vips_failure_text());
    return VipsImagePtr(reduced);
}

}  // namespace

std::expected<VipsImagePtr, std::string> resize_exact(VipsImagePtr image, PixelSize target) {
    const PixelSize source{static_cast<std::uint32_t>(image->Xsize), static_cast<std::uint32_t>(image->Ysize)};
    // Same size: returned unchanged, with no budget check.
    if (source == target) return image;
    // From the current bands and sample format: 4 uchar bands give 4, 3 ushort bands give 6.
    const std::uint64_t bytes_per_pixel = static_cast<std::uint64_t>(image->Bands) * vips_format_sizeof(image->BandFmt);
    if (auto fits = check_pixel_budget("the resized image", target.width, target.height, bytes_per_pixel); !fits) {
        return std::unexpected(fits.error());
    }
    // Each side must fit the library's coordinate limit, which the int casts below rely on.
    if (target.width > VIPS_MAX_COORD || target.height > VIPS_MAX_COORD) {
        return std::unexpected("the resized image of " + std::to_string(target.width) + " x " +
                               std::to_string(target.height) + " pixels exceeds the image library's limit of " +
                               std::to_string(VIPS_MAX_COORD) + " pixels a side");
    }
    const int width = static_cast<int>(target.width);
    const int height = static_cast<int>(target.height);
    // Held as an expected so a failed stage stops the chain; later stages run only while it holds
    // an image.
    std::expected<VipsImagePtr, std::string> result = std::move(image);
    // Reduce first, so enlarging works on the smaller image; vertically
    // first, straight on the decoder's rows, so the source rows that
    // neighbouring output rows share are not resampled again.
    if (target.height < source.height) result = reduce_axis(std::move(*result), Axis::vertical, height);
    if (result && target.width < source.width) result = reduce_axis(std::move(*result), Axis::horizontal, width);
    // Given both target sides, since one axis may already have been reduced to its size.
    if (result && (target.width > source.width || target.height > source.height)) {
        result = lanczos_enlarge(std::move(*result), width, height);
    }
    // A size differing from the target after all stages fails the item instead of being encoded.
    if (result && ((*result)->Xsize != width || (*result)->Ysize != height)) {
        return std::unexpected("resizing gave " + std::to_string((*result)->Xsize) + " x " +
                               std::to_string((*result)->Ysize) + " pixels instead of " + std::to_string(width) +
                               " x " + std::to_string(height));
    }
    return result;
}

}  // namespace kelvadra::commands
