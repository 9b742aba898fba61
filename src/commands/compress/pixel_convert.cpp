/*
 * Brings any libvips image to 8-bit sRGB with three or four bands for the encoders. The private
 * to_srgb8 retags colourless multiband images, converts the colourspace, casts to 8 bits and
 * spreads grey to RGB while keeping a trailing alpha; to_rgb8 and to_rgba8 then trim or add the
 * alpha band. Each step replaces the owned image, and any libvips failure returns the library's
 * text at once.
 */
#include "commands/compress/pixel_convert.h"

namespace kelvadra::commands {

namespace {

// Runs one libvips operation that writes its result to the given pointer.
template <typename Operation>
std::expected<VipsImagePtr, std::string> step(Operation operation) {
    VipsImage* out = nullptr;
    // The result is wrapped only on success; on failure the library's gathered text is returned
    // instead.
    if (operation(&out) != 0) return std::unexpected(vips_failure_text());
    return VipsImagePtr(out);
}

bool has_colour_bands(const VipsImage* image) {
    // A two-band grey image with alpha fails this test and so goes through the grey-spreading step
    // in to_srgb8.
    return image->Bands >= 3 && image->Type != VIPS_INTERPRETATION_B_W && image->Type != VIPS_INTERPRETATION_GREY16;
}

// 8-bit sRGB with alpha (when there was one) as the last band.
std::expected<VipsImagePtr, std::string> to_srgb8(VipsImagePtr image) {
    // Multiband images with no colour meaning read as grey or RGB by count.
    if (image->Type == VIPS_INTERPRETATION_MULTIBAND || image->Type == VIPS_INTERPRETATION_HISTOGRAM ||
        image->Type == VIPS_INTERPRETATION_MATRIX || image->Type == VIPS_INTERPRETATION_FOURIER) {
        const bool grey = image->Bands < 3;
        const bool wide = image->BandFmt == VIPS_FORMAT_USHORT;
        // Example: a two-band ushort image is tagged GREY16, a four-band uchar image sRGB.
        const VipsInterpretation guess = grey ? (wide ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                              : (wide ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
        auto tagged = step([&](VipsImage** out) { return vips_copy(image.get(), out, "interpretation", guess, nullptr); });
        if (!tagged) return tagged;
        image = std::move(*tagged);
    }
    // Both must hold to skip the conversion: an 8-bit sRGB image passes through untouched.
    if (image->Type != VIPS_INTERPRETATION_sRGB || image->BandFmt != VIPS_FORMAT_UCHAR) {
        auto converted = step([&](VipsImage** out) { return vips_colourspace(image.get(), out, VIPS_INTERPRETATION_sRGB, nullptr); });
        if (!converted) return converted;
        image = std::move(*converted);
    }
    // Any format still wider than 8 bits after the conversion is cast down here.
    if (image->BandFmt != VIPS_FORMAT_UCHAR) {
        auto cast = step([&](VipsImage** out) { return vips_cast(image.get(), out, VIPS_FORMAT_UCHAR, nullptr); });
        if (!cast) return cast;
        image = std::move(*cast);
    }
    if (!has_colour_bands(image.get()) || image->Bands < 3) {
        // A grey image that colourspace passed through: spread it to RGB.
        auto grey = step([&](VipsImage** out) { return vips_extract_band(image.get(), out, 0, nullptr); });
        if (!grey) return grey;
        // Band 0 repeated three times turns grey value g into (g, g, g); the planes borrow `grey`,
        // which lives until the join is done.
        VipsImage* planes[3] = {grey->get(), grey->get(), grey->get()};
        auto rgb = step([&](VipsImage** out) { return vips_bandjoin(planes, out, 3, nullptr); });
        // With more than one band the last is taken as alpha, so a grey image with alpha ends as
        // four bands.
        if (rgb && image->Bands > 1) {
            auto alpha = step([&](VipsImage** out) {
                return vips_extract_band(image.get(), out, image->Bands - 1, nullptr);
            });
            if (!alpha) return alpha;
            rgb = step([&](VipsImage** out) { return vips_bandjoin2(rgb->get(), alpha->get(), out, nullptr); });
        }
        if (!rgb) return rgb;
        image = std::move(*rgb);
    }
    return image;
}

}  // namespace

std::expected<VipsImagePtr, std::string> to_rgb8(VipsImagePtr image) {
    auto srgb = to_srgb8(std::move(image));
    // Four or more bands are cut to bands 0 to 2, which drops alpha.
    if (!srgb || (*srgb)->Bands == 3) return srgb;
    return step([&](VipsImage** out) { return vips_extract_band(srgb->get(), out, 0, "n", 3, nullptr); });
}

std::expected<VipsImagePtr, std::string> to_rgba8(VipsImagePtr image) {
    auto srgb = to_srgb8(std::move(image));
    if (!srgb) return srgb;
    // Three bands get a constant 255 band; more than four are cut to the first four; exactly four
    // pass through.
    if ((*srgb)->Bands == 3) return step([&](VipsImage** out) { return vips_bandjoin_const1(srgb->get(), out, 255.0, nullptr); });
    if ((*srgb)->Bands > 4) return step([&](VipsImage** out) { return vips_extract_band(srgb->get(), out, 0, "n", 4, nullptr); });
    return srgb;
}

}  // namespace kelvadra::commands
