// Sources of every band layout reach the encoders as 8-bit sRGB(A).
#include <gtest/gtest.h>

#include <vips/vips.h>

#include "commands/compress/compress_images.h"
#include "commands/compress/vips_session.h"
#include "test_support.h"

namespace kelvadra::commands {
namespace {

using testing::TempDir;

// One source layout: the band values, sample format and interpretation used to write a uniform
// image. It also holds the RGBA expected in the PNG output and the difference allowed per band.
struct LayoutCase {
    const char* file;
    std::vector<double> pixel;  // the source's value in each band
    VipsBandFormat format;
    VipsInterpretation interpretation;
    std::array<int, 4> rgba;    // what the PNG output holds
    int tolerance;
};

// Lets gtest name a failing parameter by its file name instead of printing a byte dump.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.file; }

// Builds a 16×16 image in which every pixel equals c.pixel: black zeros times 1 plus each band's
// value. The result is cast to the wanted sample format, tagged with the interpretation, then
// saved in whatever format the file extension picks.
void write_uniform(const std::string& path, const LayoutCase& c) {
    ASSERT_TRUE(ensure_vips());
    VipsImage* black = nullptr;
    ASSERT_EQ(vips_black(&black, 16, 16, "bands", static_cast<int>(c.pixel.size()), nullptr), 0);
    VipsImagePtr base(black);
    std::vector<double> ones(c.pixel.size(), 1.0);
    VipsImage* filled = nullptr;
    ASSERT_EQ(vips_linear(base.get(), &filled, ones.data(), const_cast<double*>(c.pixel.data()),
                          static_cast<int>(c.pixel.size()), nullptr), 0);
    VipsImagePtr values(filled);
    VipsImage* cast = nullptr;
    ASSERT_EQ(vips_cast(values.get(), &cast, c.format, nullptr), 0);
    VipsImagePtr typed(cast);
    VipsImage* tagged = nullptr;
    ASSERT_EQ(vips_copy(typed.get(), &tagged, "interpretation", c.interpretation, nullptr), 0);
    VipsImagePtr image(tagged);
    ASSERT_EQ(vips_image_write_to_file(image.get(), path.c_str(), nullptr), 0) << vips_error_buffer();
}

class PixelLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PixelLayouts, BecomeEightBitRgba) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    write_uniform(dir / c.file, c);
    const auto results = compress_images({testing::item(dir / c.file, "png")}, (dir.path() / "out").string());
    ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
    const testing::Pixels out = testing::read_pixels(results[0].output);
    // Every layout must come out with four bands, grey without alpha included.
    ASSERT_EQ(out.bands, 4);
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(out.at(5, 5)[b], c.rgba[b], c.tolerance) << "band " << b;
}

// 16-bit samples map to 8-bit by dividing by 257, so 32896 becomes 128 and 25700 becomes 100, and
// a tolerance of 1 covers rounding. An all-zero CMYK pixel should come out near white, within 24
// per band.
INSTANTIATE_TEST_SUITE_P(
    Table, PixelLayouts,
    ::testing::Values(
        LayoutCase{"grey.png", {90}, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, {90, 90, 90, 255}, 0},
        LayoutCase{"grey-alpha.png", {90, 30}, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, {90, 90, 90, 30}, 0},
        LayoutCase{"deep.png", {65535, 32896, 0}, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16, {255, 128, 0, 255}, 1},
        LayoutCase{"deep-grey.png", {25700}, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_GREY16, {100, 100, 100, 255}, 1},
        LayoutCase{"deep-alpha.tif", {0, 65535, 0, 32896}, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16,
                   {0, 255, 0, 128}, 1},
        LayoutCase{"cmyk.jpg", {0, 0, 0, 0}, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_CMYK, {255, 255, 255, 255}, 24}));

}  // namespace
}  // namespace kelvadra::commands
