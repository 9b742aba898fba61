/*
 * Decodes each 16 x 16 quadrant fixture to PNG through compress_images and reads the written file
 * back, checking the reported size, four bands, one colour inside each quadrant and opaque alpha.
 * Two further tests use the same path. One shows that the file's extension, in any letter case,
 * picks the decoder, so PNG bytes under another extension fail. The other feeds headers that
 * declare huge sizes and expects each item to be refused, with the byte limit in its error and no
 * file written.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/compress/compress_images.h"
#include "test_support.h"

namespace kelvadra::commands {
namespace {

using testing::TempDir;

// Every fixture is 16 x 16: red and green quadrants above, blue and white below.
class DecodesFormat : public ::testing::TestWithParam<const char*> {};

// Compares only the first three bands, each within 48 of the target, so the loss of JPEG or WebP
// passes, while a swapped quadrant, which is off by 255 in some band, fails.
void expect_colour(const testing::Pixels& pixels, int x, int y, std::array<int, 3> rgb, const std::string& where) {
    const std::uint8_t* p = pixels.at(x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], rgb[c], 48) << where << " at " << x << "," << y << " band " << c;
}

TEST_P(DecodesFormat, ToTheSamePixelsInTheRightOrientation) {
    TempDir dir;
    const std::string name = GetParam();
    const auto results = compress_images({testing::item(testing::fixture(name), "png")}, dir.path().string());
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok) << name << ": " << results[0].error.value_or("");
    EXPECT_EQ(results[0].width, 16u);
    EXPECT_EQ(results[0].height, 16u);
    const testing::Pixels pixels = testing::read_pixels(results[0].output);
    ASSERT_EQ(pixels.bands, 4);
    // Each point lies inside an 8 x 8 quadrant, away from the borders where lossy formats blur; an
    // image decoded upside down or mirrored puts the wrong colour at these points, which is what
    // the bottom-up TGA fixture tests.
    expect_colour(pixels, 3, 3, {255, 0, 0}, name);
    expect_colour(pixels, 12, 3, {0, 255, 0}, name);
    expect_colour(pixels, 3, 12, {0, 0, 255}, name);
    expect_colour(pixels, 12, 12, {255, 255, 255}, name);
    EXPECT_EQ(pixels.at(3, 3)[3], 255) << name << ": opaque";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodesFormat,
                         ::testing::Values("quadrants.jpg", "quadrants.png", "quadrants.webp", "quadrants.gif",
                                           "quadrants.tif", "quadrants.bmp", "quadrants.ico", "quadrants.tga",
                                           "quadrants-bottom-up.tga", "quadrants.ppm", "quadrants.ff",
                                           "quadrants.hdr", "quadrants.dds", "quadrants.exr"),
                         [](const auto& info) {
                             // Test names allow only letters, digits and underscores, so
                             // quadrants-bottom-up.tga becomes quadrants_bottom_up_tga.
                             std::string n = info.param;
                             for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

TEST(DecodesFormat, ExtensionCaseDoesNotMatterButTheExtensionDecides) {
    TempDir dir;
    std::filesystem::copy_file(testing::fixture("quadrants.png"), dir / "UPPER.PNG");
    // PNG data under a JPEG, BMP or TGA name goes to that decoder, which refuses it.
    std::filesystem::copy_file(testing::fixture("quadrants.png"), dir / "png-data.jpg");
    std::filesystem::copy_file(testing::fixture("quadrants.png"), dir / "png-data.bmp");
    std::filesystem::copy_file(testing::fixture("quadrants.png"), dir / "png-data.tga");
    TempDir out;
    const auto results = compress_images({testing::item(dir / "UPPER.PNG", "jpg"), testing::item(dir / "png-data.jpg", "jpg"),
                                          testing::item(dir / "png-data.bmp", "jpg"), testing::item(dir / "png-data.tga", "jpg")},
                                         out.path().string());
    EXPECT_TRUE(results[0].ok) << results[0].error.value_or("");
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(results[i].ok) << results[i].input;
        EXPECT_FALSE(results[i].error.value_or("").empty());
    }
    // The output keeps the source stem with the target extension; the three refused items leave
    // nothing behind.
    EXPECT_EQ(testing::folder_entries(out.path()), std::vector<std::string>{"UPPER.jpg"});
}

TEST(DecodesFormat, HugeDeclaredSizesAreRefusedBeforeDecoding) {
    TempDir dir;
    // No pixel data follows any of these headers, so a refusal must come from the declared size
    // alone: 99999 x 99999 is about 10^10 pixels.
    const std::string ppm = "P6\n99999 99999\n255\n";
    testing::write_bytes(dir / "huge.ppm", {ppm.begin(), ppm.end()});
    // Width and height are big-endian 32-bit fields, 0x4E20 = 20000 each, so 4 x 10^8 pixels, past
    // the limit at two or more bytes per pixel.
    testing::write_bytes(dir / "huge.ff", {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd', 0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20});
    std::vector<std::uint8_t> bmp(54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[14] = 40;                       // header size
    // Width at offset 18 and height at offset 22 are little-endian, so a 0x01 in the third byte of
    // each field makes 65536.
    bmp[20] = 0x01;                     // width 65536
    bmp[24] = 0x01;                     // height 65536
    bmp[26] = 1;                        // planes
    bmp[28] = 24;                       // bits per pixel
    testing::write_bytes(dir / "huge.bmp", bmp);
    TempDir out;
    const auto results = compress_images(
        {testing::item(dir / "huge.ppm", "jpg"), testing::item(dir / "huge.ff", "jpg"), testing::item(dir / "huge.bmp", "jpg")},
        out.path().string());
    for (const auto& r : results) {
        EXPECT_FALSE(r.ok) << r.input;
        EXPECT_NE(r.error.value_or("").find("more than the limit of 536870912 bytes"), std::string::npos)
            << r.input << ": " << r.error.value_or("");
    }
    EXPECT_TRUE(testing::folder_entries(out.path()).empty());
}

}  // namespace
}  // namespace kelvadra::commands
