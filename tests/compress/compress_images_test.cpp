/*
 * Tests compress_images, which reads each CompressItem's input, may resize it, encodes it as PNG
 * or JPEG into an output folder, and returns one CompressResult per item in input order. The
 * CompressImages fixture writes a 64 by 48 test image into one temporary folder and runs items
 * into another, so every test starts with an empty output folder. The tests cover file naming, the
 * choice of encoder, quality clamping, exact resize sizes, Lanczos3 enlarging and alpha handling.
 * They also cover per-item failures that leave no file, and the default folder under HOME or the
 * working directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "commands/compress/compress_images.h"
#include "test_support.h"

namespace kelvadra::commands {
namespace {

using testing::folder_entries;
using testing::item;
using testing::TempDir;

class CompressImages : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = sources_ / "photo.png";
        testing::write_test_image(source_, 64, 48);
    }
    // Runs items into the fixture's output folder; tests that need another folder, or the default
    // folder, call compress_images directly.
    std::vector<CompressResult> run(std::vector<CompressItem> items) { return compress_images(items, out_.path().string()); }

    TempDir sources_;
    TempDir out_;
    std::string source_;
};

TEST_F(CompressImages, EmptyListCreatesTheMissingFolderWithParents) {
    // The intermediate folders a and b do not exist yet; an empty list still creates all three
    // levels and returns no results.
    const std::string folder = out_ / "a/b/c";
    EXPECT_TRUE(compress_images({}, folder).empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A success reports the input unchanged and an output path with the extension of the chosen
// format. It also reports the encoded width and height, and size_kb as the file size divided by
// 1024 and rounded down, so 2047 bytes gives 1.
TEST_F(CompressImages, SuccessfulItemReportsItsFile) {
    const auto results = run({item(source_, "jpg")});
    ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
    EXPECT_EQ(results[0].input, source_);
    EXPECT_EQ(results[0].output, out_ / "photo.jpg");
    EXPECT_EQ(results[0].width, 64u);
    EXPECT_EQ(results[0].height, 48u);
    EXPECT_EQ(results[0].size_kb, std::filesystem::file_size(results[0].output) / 1024);
    EXPECT_FALSE(results[0].error.has_value());
}

// A name already taken gets _1, _2 and so on before the extension. The second run picks
// photo_2.jpg because photo.jpg and photo_1.jpg exist, even though photo.jpg now holds other
// bytes, and it leaves both unchanged. The last byte comparison relies on the same input always
// encoding to the same bytes.
TEST_F(CompressImages, NamesNeverReplaceExistingFiles) {
    auto first = run({item(source_, "jpg"), item(source_, "jpg")});
    EXPECT_EQ(first[0].output, out_ / "photo.jpg");
    EXPECT_EQ(first[1].output, out_ / "photo_1.jpg");
    const auto before = testing::read_bytes(out_ / "photo.jpg");
    testing::write_bytes(out_ / "photo.jpg", {1, 2, 3});
    auto second = run({item(source_, "jpg")});
    EXPECT_EQ(second[0].output, out_ / "photo_2.jpg");
    EXPECT_EQ(testing::read_bytes(out_ / "photo.jpg"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(testing::read_bytes(out_ / "photo_2.jpg"), before);
    EXPECT_EQ(folder_entries(out_.path()), (std::vector<std::string>{"photo.jpg", "photo_1.jpg", "photo_2.jpg"}));
}

TEST_F(CompressImages, FormatWordChoosesTheEncoder) {
    // Only the word png, in any letter case, chooses PNG. Every other word, including webp, jpeg,
    // " png" with a leading space and the empty string, gives JPEG with a .jpg name.
    const std::pair<const char*, bool> cases[] = {{"PNG", true}, {"Png", true},  {"png", true},  {"webp", false},
                                                  {"jpeg", false}, {" png", false}, {"", false}};
    for (const auto& [format, png] : cases) {
        TempDir out;
        const auto results = compress_images({item(source_, format)}, out.path().string());
        ASSERT_TRUE(results[0].ok) << format;
        EXPECT_EQ(results[0].output, out / (png ? "photo.png" : "photo.jpg")) << format;
        const auto bytes = testing::read_bytes(results[0].output);
        ASSERT_GE(bytes.size(), 4u);
        if (png) {
            // Byte 1 of a PNG file is 'P' and a JPEG file starts with FF D8, so these checks read
            // the real format rather than the file name.
            EXPECT_EQ(bytes[1], 'P') << format;
        } else {
            EXPECT_EQ(bytes[0], 0xFF) << format;
            EXPECT_EQ(bytes[1], 0xD8) << format;
        }
    }
}

TEST_F(CompressImages, QualityIsClampedForJpegAndIgnoredForPng) {
    CompressItem with_target = item(source_, "jpg", 80);
    with_target.target_kb = 1;
    // Equal bytes show which settings reach the encoder. JPEG quality 0 gives the same file as 1,
    // and 255 the same as 100, while 1 and 100 differ, so quality is clamped to 1..100. PNG output
    // does not change with quality.
    const auto r = run({item(source_, "jpg", 0), item(source_, "jpg", 1), item(source_, "jpg", 255),
                        item(source_, "jpg", 100), item(source_, "png", 0), item(source_, "png", 200),
                        item(source_, "jpg", 80), with_target});
    for (const auto& result : r) ASSERT_TRUE(result.ok) << result.error.value_or("");
    EXPECT_EQ(testing::read_bytes(r[0].output), testing::read_bytes(r[1].output));
    EXPECT_EQ(testing::read_bytes(r[2].output), testing::read_bytes(r[3].output));
    EXPECT_NE(testing::read_bytes(r[1].output), testing::read_bytes(r[3].output));
    EXPECT_EQ(testing::read_bytes(r[4].output), testing::read_bytes(r[5].output));
    EXPECT_EQ(testing::read_bytes(r[6].output), testing::read_bytes(r[7].output));  // target_kb plays no part
}

// One resize: the source size, the requested width and height (nullopt means not given),
// keep_aspect, and the size the output must have.
struct ResizeCase {
    int source_width;
    int source_height;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    bool keep_aspect;
    std::uint32_t expected_width;
    std::uint32_t expected_height;
};

// Lets the test runner name each parameter by its sizes instead of printing raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* os) {
    *os << c.source_width << "x" << c.source_height << " to " << c.expected_width << "x" << c.expected_height;
}

class ResizesExactly : public CompressImages, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizesExactly, ToTheNewSize) {
    const ResizeCase& c = GetParam();
    const std::string input = sources_ / "sized.jpg";
    testing::write_test_image(input, c.source_width, c.source_height);
    for (const char* format : {"jpg", "png"}) {
        // Each size is checked for both encoders, both in the reported result and in the pixels
        // read back from the written file.
        const auto results = run({item(input, format, 80, c.width, c.height, c.keep_aspect)});
        ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
        EXPECT_EQ(results[0].width, c.expected_width);
        EXPECT_EQ(results[0].height, c.expected_height);
        const testing::Pixels written = testing::read_pixels(results[0].output);
        EXPECT_EQ(written.width, static_cast<int>(c.expected_width));
        EXPECT_EQ(written.height, static_cast<int>(c.expected_height));
    }
}

constexpr auto none = std::nullopt;
// With keep_aspect and one side given, the other side scales and is rounded: 1000x667 at width 500
// gives 333.5, written as 334, and width 300 gives 200.1, written as 200. With both sides given,
// the smaller ratio wins: 4000x3000 into 1920x1080 uses 1080/3000=0.36, giving 1440x1080. Without
// keep_aspect, a missing side stays at its source size and given sides are used exactly, even when
// enlarging or shrinking far.
INSTANTIATE_TEST_SUITE_P(Table, ResizesExactly,
                         ::testing::Values(ResizeCase{1000, 667, 500, none, true, 500, 334},
                                           ResizeCase{1000, 667, 300, none, true, 300, 200},
                                           ResizeCase{1000, 667, 500, none, false, 500, 667},
                                           ResizeCase{4000, 3000, 1920, 1080, true, 1440, 1080},
                                           ResizeCase{4000, 3000, 1920, 1080, false, 1920, 1080},
                                           ResizeCase{101, 77, 333, 50, false, 333, 50},    // wider, shorter
                                           ResizeCase{40, 30, 97, 301, false, 97, 301},     // enlarging both
                                           ResizeCase{20000, 3, 7, 3, false, 7, 3},         // beyond one reduction
                                           ResizeCase{3, 20000, 1, 19, false, 1, 19},
                                           ResizeCase{64, 48, 64, 48, true, 64, 48}));

TEST_F(CompressImages, SameSizeReencodesTheDecodedPixels) {
    // At the source size the decoded pixels are re-encoded unchanged. The PNG output has four
    // bands, so the expected data is the three-band source with an opaque alpha of 255 added to
    // each pixel.
    const auto results = run({item(source_, "png", 80, 64, 48, false)});
    ASSERT_TRUE(results[0].ok);
    const testing::Pixels source = testing::read_pixels(source_);
    ASSERT_EQ(source.bands, 3);
    std::vector<std::uint8_t> opaque;
    for (std::size_t i = 0; i < source.data.size(); i += 3) {
        opaque.insert(opaque.end(), {source.data[i], source.data[i + 1], source.data[i + 2], 255});
    }
    EXPECT_EQ(testing::read_pixels(results[0].output).data, opaque);
}

// Lanczos kernel with a=3, sinc(x)*sinc(x/3), written as 3 sin(pi x) sin(pi x/3)/(pi x)^2. x=0 is
// handled separately to avoid dividing by zero, and the kernel is zero from |x|>=3 on.
double lanczos3(double x) {
    if (x == 0) return 1;
    if (std::fabs(x) >= 3) return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// One axis resampled in double precision, pixel centres aligned, edges clamped.
std::vector<double> lanczos3_reference(const std::vector<double>& line, int target) {
    const int source = static_cast<int>(line.size());
    std::vector<double> out;
    for (int o = 0; o < target; ++o) {
        // Output pixel o maps to source position (o+0.5)*source/target-0.5. The six taps from
        // floor-2 to floor+3 are summed with indices clamped to the edges, then divided by the
        // weight sum. For 8 to 20, o=0 gives -0.3, so taps -3..2 read indices 0,0,0,0,1,2.
        const double centre = (o + 0.5) * source / target - 0.5;
        double sum = 0, weights = 0;
        for (int i = static_cast<int>(std::floor(centre)) - 2; i <= static_cast<int>(std::floor(centre)) + 3; ++i) {
            const double w = lanczos3(centre - i);
            sum += w * line[std::clamp(i, 0, source - 1)];
            weights += w;
        }
        out.push_back(sum / weights);
    }
    return out;
}

// The resize under test must match a reference that widens each row to 20 and then resamples each
// column to 7; every output pixel must be within 1 of the rounded, clamped reference.
TEST_F(CompressImages, EnlargingUsesLanczos3) {
    // A grey 8 x 3 pattern of steps, enlarged to 20 x 7: rows, then columns.
    const int sw = 8, sh = 3, tw = 20, th = 7;
    const std::vector<int> pattern{0, 0, 255, 255, 40, 200, 10, 90, 255, 0, 128, 30, 30, 220, 5, 60, 7, 7, 7, 250, 250, 0, 90, 180};
    // Binary greymap header: 8 wide, 3 high, maximum value 255, followed by one byte per pixel
    // from pattern.
    std::string pgm = "P5\n8 3\n255\n";
    for (int v : pattern) pgm += static_cast<char>(v);
    const std::string input = sources_ / "steps.pgm";
    testing::write_bytes(input, std::vector<std::uint8_t>(pgm.begin(), pgm.end()));
    const auto results = run({item(input, "png", 80, tw, th, false)});
    ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
    const testing::Pixels out = testing::read_pixels(results[0].output);
    ASSERT_EQ(out.width, tw);
    ASSERT_EQ(out.height, th);

    std::vector<std::vector<double>> wide_rows;
    for (int y = 0; y < sh; ++y) {
        wide_rows.push_back(lanczos3_reference({pattern.begin() + y * sw, pattern.begin() + (y + 1) * sw}, tw));
    }
    for (int x = 0; x < tw; ++x) {
        std::vector<double> column;
        for (int y = 0; y < sh; ++y) column.push_back(wide_rows[y][x]);
        const std::vector<double> expected = lanczos3_reference(column, th);
        for (int y = 0; y < th; ++y) {
            // Samples are rounded to whole numbers between the passes.
            EXPECT_NEAR(out.at(x, y)[0], std::clamp(std::round(expected[y]), 0.0, 255.0), 1.0) << x << "," << y;
        }
    }
}

TEST_F(CompressImages, JpegDropsAlphaWithoutBlending) {
    // Red at alpha 0: blending would make it black or white.
    const std::string input = sources_ / "clear.ff";
    std::vector<std::uint8_t> ff{'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd', 0, 0, 0, 8, 0, 0, 0, 8};
    for (int i = 0; i < 64; ++i) ff.insert(ff.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    testing::write_bytes(input, ff);
    // JPEG output has three bands and keeps red near full with green near zero. PNG output keeps
    // alpha 0 and red at 255.
    const auto results = run({item(input, "jpg"), item(input, "png")});
    ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
    const auto jpeg = testing::read_pixels(results[0].output);
    EXPECT_EQ(jpeg.bands, 3);
    EXPECT_GT(jpeg.at(4, 4)[0], 240);
    EXPECT_LT(jpeg.at(4, 4)[1], 16);
    const auto png = testing::read_pixels(results[1].output);
    EXPECT_EQ(png.at(4, 4)[3], 0);
    EXPECT_EQ(png.at(4, 4)[0], 255);
}

// Each bad item fails on its own while the rest of the list goes on. The bad items cover absent
// files, non-image content, truncated PNG and JPEG, sizes of 0 or beyond what the encoders or
// buffers take, a link to a device, and a folder.
TEST_F(CompressImages, FailedItemsReportTheirOwnErrorAndLeaveNoFile) {
    testing::write_bytes(sources_ / "notes.txt", {'h', 'i'});
    testing::write_bytes(sources_ / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5});
    auto truncated = testing::read_bytes(source_);
    truncated.resize(truncated.size() / 2);
    testing::write_bytes(sources_ / "half.png", truncated);
    testing::write_test_image(sources_ / "big.jpg", 600, 400);
    auto half_jpeg = testing::read_bytes(sources_ / "big.jpg");
    half_jpeg.resize(half_jpeg.size() / 2);
    testing::write_bytes(sources_ / "half.jpg", half_jpeg);
    testing::write_bytes(sources_ / "noext", testing::read_bytes(source_));
    std::filesystem::create_symlink("/dev/zero", sources_ / "endless.bmp");
    std::filesystem::create_directory(sources_ / "folder.png");

    const auto results = run({
        item(sources_ / "missing.png", "jpg"),
        item(sources_ / "notes.txt", "jpg"),
        item(sources_ / "noext", "jpg"),
        item(sources_ / "broken.png", "jpg"),
        item(sources_ / "half.png", "png"),
        item(sources_ / "half.jpg", "jpg"),
        item(source_, "jpg", 80, 0, none, false),            // the encoder refuses a width of 0
        item(source_, "png", 80, 0, none, false),
        item(source_, "jpg", 80, 70000, none, false),        // beyond what JPEG can hold
        item(source_, "png", 80, 4294967295u, none, false),  // beyond any buffer
        item(source_, "jpg", 80, 100000, 100000, false),
        item(source_, "png", 80, 20000000, 1, false),        // small in bytes, too wide to hold
        item(sources_ / "endless.bmp", "jpg"),                // a device is never read
        item(sources_ / "folder.png", "jpg"),
        item(source_, "jpg"),                                // unaffected by the failures around it
    });
    // Results keep input order, so index i matches the i-th item. Every failure reports an empty
    // output, zero sizes and a non-empty error.
    ASSERT_EQ(results.size(), 15u);
    for (std::size_t i = 0; i + 1 < results.size(); ++i) {
        const CompressResult& r = results[i];
        EXPECT_FALSE(r.ok) << i;
        EXPECT_EQ(r.output, "") << i;
        EXPECT_EQ(r.size_kb, 0u) << i;
        EXPECT_EQ(r.width, 0u) << i;
        EXPECT_EQ(r.height, 0u) << i;
        ASSERT_TRUE(r.error.has_value()) << i;
        EXPECT_FALSE(r.error->empty()) << i;
    }
    // The checked fragments identify which stage refused each item: opening the file, the JPEG
    // encoder, the size limits and the regular-file check.
    EXPECT_NE(results[0].error->find("No such file"), std::string::npos) << *results[0].error;
    EXPECT_NE(results[1].error->find("txt"), std::string::npos) << *results[1].error;
    EXPECT_NE(results[6].error->find("Empty JPEG image"), std::string::npos) << *results[6].error;
    EXPECT_NE(results[7].error->find("zero"), std::string::npos) << *results[7].error;
    EXPECT_NE(results[8].error->find("Maximum supported image dimension"), std::string::npos) << *results[8].error;
    EXPECT_NE(results[9].error->find("more than the limit"), std::string::npos) << *results[9].error;
    EXPECT_NE(results[10].error->find("more than the limit"), std::string::npos) << *results[10].error;
    EXPECT_NE(results[11].error->find("pixels a side"), std::string::npos) << *results[11].error;
    EXPECT_NE(results[12].error->find("not a regular file"), std::string::npos) << *results[12].error;
    EXPECT_NE(results[13].error->find("not a regular file"), std::string::npos) << *results[13].error;
    EXPECT_TRUE(results[14].ok);
    // Only the final good item wrote a file, so no failure left a partial output behind.
    EXPECT_EQ(folder_entries(out_.path()), std::vector<std::string>{"photo.jpg"});
}

TEST_F(CompressImages, DecoderFaultsOnlyLoggedAsWarningsBecomeTheErrorTextAndAreNotPrinted) {
    auto png = testing::read_bytes(testing::fixture("quadrants.png"));
    png[40] ^= 0xFF;  // a damaged chunk name, which the decoder reports only in a warning
    testing::write_bytes(sources_ / "damaged.png", png);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The decoder only warns about the damaged chunk, yet the item must fail with the warning's
    // text, print nothing to stdout or stderr, and leave no file.
    const auto results = run({item(sources_ / "damaged.png", "png")});
    const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(results[0].ok);
    EXPECT_NE(results[0].error->find("invalid chunk type"), std::string::npos) << *results[0].error;
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(folder_entries(out_.path()).empty());
}

TEST_F(CompressImages, FolderThatIsAFileFailsEveryItemAtCreation) {
    const std::string file = out_ / "plain";
    testing::write_bytes(file, {9});
    // When the output path is an existing file, the folder cannot be created. Every item then
    // fails with the same "Not a directory" error, and the file keeps its content.
    const auto results = compress_images({item(source_, "jpg"), item(source_, "png")}, file);
    for (const auto& r : results) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "Not a directory");
    }
    EXPECT_EQ(testing::read_bytes(file), std::vector<std::uint8_t>{9});
}

TEST_F(CompressImages, WithoutHomeTheFolderIsInTheWorkingDirectory) {
    TempDir cwd;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    testing::ScopedEnv home("HOME", nullptr);
    const auto results = compress_images({item(source_, "jpg")}, std::nullopt);
    // The working directory is restored before any ASSERT can end the test early. Without HOME,
    // the default folder is Kelvadra in the working directory, and the output is reported as the
    // relative path.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
    EXPECT_EQ(results[0].output, "./Kelvadra/photo.jpg");
    EXPECT_TRUE(std::filesystem::is_regular_file(cwd.path() / "Kelvadra" / "photo.jpg"));
}

TEST_F(CompressImages, HomeGivesTheDefaultFolder) {
    TempDir home_dir;
    testing::ScopedEnv home("HOME", home_dir.path().c_str());
    // With HOME set, the default folder is HOME/Kelvadra and the reported path starts with HOME.
    const auto results = compress_images({item(source_, "png")}, std::nullopt);
    ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
    EXPECT_EQ(results[0].output, home_dir / "Kelvadra/photo.png");
}

}  // namespace
}  // namespace kelvadra::commands
