// Reads the written files back, marker by marker and chunk by chunk.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>

#include <zlib.h>

#include "commands/compress/compress_images.h"
#include "test_support.h"

namespace kelvadra::commands {
namespace {

using testing::item;
using testing::TempDir;

// One marker segment: the marker byte that follows 0xFF, and its payload without the two length
// bytes.
struct Segment {
    std::uint8_t marker;
    std::vector<std::uint8_t> payload;
};

// The segments before the entropy-coded data.
std::vector<Segment> jpeg_header_segments(const std::vector<std::uint8_t>& bytes) {
    std::vector<Segment> segments;
    // Starts past the two-byte start-of-image marker and stops at the first byte that is not 0xFF,
    // or when fewer than four bytes remain.
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        // The length counts its own two bytes but not the marker, so a length of 16 gives a
        // payload from at + 4 to at + 18, which is 14 bytes.
        const std::size_t length = (bytes[at + 2] << 8) | bytes[at + 3];
        segments.push_back({marker, {bytes.begin() + at + 4, bytes.begin() + at + 2 + length}});
        // After the start-of-scan segment comes entropy-coded data with no length field, so the
        // walk ends once that segment is recorded.
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return segments;
}

// ITU-T T.81 Annex K, Tables K.1 and K.2, in natural order.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Maps position k, in the order a quantisation table is stored, to its index in natural order: k =
// 2 is index 8, the first entry of the second row.
constexpr std::array<int, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Below quality 50 the tables scale by 5000 / quality percent, otherwise by 200 - 2 * quality,
// rounded and clamped to 1..255. Quality 80 gives 40 percent, so 16 becomes (640 + 50) / 100 = 6.
// Quality 100 gives 0, which is clamped to 1. Quality 1 turns 99 into 4950, which is clamped to
// 255.
int scaled(int entry, int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    return std::clamp((entry * scale + 50) / 100, 1, 255);
}

// Annex K.3: code counts per length (1 to 16) of the four standard tables.
const std::map<int, std::array<int, 16>> kStandardHuffmanCounts = {
    {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},       // DC luminance
    {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},       // DC chrominance
    {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}},    // AC luminance
    {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}},    // AC chrominance
};
// The first twelve values of each table: all of them for the two DC tables, whose counts add to
// 12, and a prefix of the 162 values in each AC table.
const std::map<int, std::vector<int>> kStandardHuffmanFirstValues = {
    {0x00, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {0x01, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {0x10, {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06}},
    {0x11, {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41}},
};

class JpegSettings : public ::testing::TestWithParam<int> {};

TEST_P(JpegSettings, BaselineJfif444WithStandardTables) {
    const int quality = GetParam();
    TempDir dir;
    testing::write_test_image(dir / "in.png", 40, 24, 4);
    const auto results = compress_images({item(dir / "in.png", "jpg", static_cast<std::uint8_t>(quality))},
                                         (dir.path() / "out").string());
    ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
    const auto segments = jpeg_header_segments(testing::read_bytes(results[0].output));
    ASSERT_FALSE(segments.empty());

    EXPECT_EQ(segments[0].marker, 0xE0) << "JFIF APP0 comes first";
    EXPECT_EQ(std::string(segments[0].payload.begin(), segments[0].payload.begin() + 5), std::string("JFIF\0", 5));

    int frames = 0;
    std::map<int, std::vector<std::uint8_t>> quant_tables;
    std::map<int, std::vector<std::uint8_t>> huffman_tables;
    for (const Segment& s : segments) {
        // These are the SOF markers other than baseline C0; C4 and CC fall in the same range but
        // define Huffman tables and arithmetic conditioning, not frames.
        const bool other_frame = s.marker >= 0xC1 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xCC;
        EXPECT_FALSE(other_frame) << "only a baseline frame: " << std::hex << int(s.marker);
        if (s.marker == 0xC0) {
            ++frames;
            ASSERT_EQ(s.payload[0], 8);  // sample precision
            // Height comes before width in the frame header, so 24 then 40 matches the 40 x 24
            // source.
            EXPECT_EQ((s.payload[1] << 8) | s.payload[2], 24);
            EXPECT_EQ((s.payload[3] << 8) | s.payload[4], 40);
            ASSERT_EQ(s.payload[5], 3);
            // Each component takes three bytes: an id, its sampling factors and a table. 0x11
            // means 1 x 1 sampling on every component, so chroma is not subsampled.
            for (int c = 0; c < 3; ++c) EXPECT_EQ(s.payload[6 + 3 * c + 1], 0x11) << "component " << c;
        }
        // One DQT segment may hold several tables. Each is a byte with the precision in its high
        // nibble and the id in its low nibble, then 64 one-byte entries, hence the step of 65.
        for (std::size_t at = 0; s.marker == 0xDB && at < s.payload.size(); at += 65) {
            ASSERT_EQ(s.payload[at] >> 4, 0) << "8-bit tables";
            quant_tables[s.payload[at] & 15].assign(s.payload.begin() + at + 1, s.payload.begin() + at + 65);
        }
        // Each DHT table is a class-and-id byte, 16 code counts, and then as many values as the
        // counts add up to. It is kept under that first byte, so 0x10 is AC table 0, with the
        // counts first and the values from index 16.
        for (std::size_t at = 0; s.marker == 0xC4 && at < s.payload.size();) {
            int count = 0;
            for (int i = 0; i < 16; ++i) count += s.payload[at + 1 + i];
            huffman_tables[s.payload[at]].assign(s.payload.begin() + at + 1, s.payload.begin() + at + 17 + count);
            at += 17 + count;
        }
    }
    EXPECT_EQ(frames, 1);
    ASSERT_EQ(quant_tables.size(), 2u);
    for (int k = 0; k < 64; ++k) {
        // Stored entries are in zigzag order, so entry k is compared with the natural-order entry
        // kZigzag[k].
        EXPECT_EQ(quant_tables[0][k], scaled(kLuminance[kZigzag[k]], quality)) << "luminance " << k;
        EXPECT_EQ(quant_tables[1][k], scaled(kChrominance[kZigzag[k]], quality)) << "chrominance " << k;
    }
    ASSERT_EQ(huffman_tables.size(), 4u);
    for (const auto& [id, counts] : kStandardHuffmanCounts) {
        const auto& table = huffman_tables[id];
        for (int i = 0; i < 16; ++i) EXPECT_EQ(table[i], counts[i]) << "table " << id << " length " << i + 1;
        const auto& first = kStandardHuffmanFirstValues.at(id);
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(table[16 + i], first[i]) << "table " << id;
    }
}

// 49 and 50 sit on either side of the switch in scaled; 1 and 100 reach its clamp at 255 and at 1.
INSTANTIATE_TEST_SUITE_P(Qualities, JpegSettings, ::testing::Values(1, 10, 49, 50, 80, 100));

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Skips the 8-byte signature. Each chunk is a big-endian length, a 4-byte type, the data and a
// 4-byte CRC, hence the step of 12 + length. CRCs go unchecked, and the walk stops when fewer than
// 12 bytes remain.
std::vector<Chunk> png_chunks(const std::vector<std::uint8_t>& bytes) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::size_t length =
            (std::size_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        chunks.push_back({std::string(bytes.begin() + at + 4, bytes.begin() + at + 8),
                          {bytes.begin() + at + 8, bytes.begin() + at + 8 + length}});
        at += 12 + length;
    }
    return chunks;
}

// Sums the bytes read as signed magnitudes, so 200 counts as 56; the filter test expects each
// row's chosen filter to have the smallest such sum.
int signed_sum(const std::vector<std::uint8_t>& row) {
    int sum = 0;
    for (std::uint8_t v : row) sum += v < 128 ? v : 256 - v;
    return sum;
}

// Predicts from left a, up b and up-left c through p = a + b - c, taking whichever is nearest to
// p, with ties going to a, then to b.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

TEST(PngSettings, RgbaNoAncillaryChunksFastDeflateAdaptiveFilters) {
    TempDir dir;
    testing::write_test_image(dir / "in.jpg", 50, 30);  // no alpha: must come out opaque RGBA
    const auto results = compress_images({item(dir / "in.jpg", "png")}, (dir.path() / "out").string());
    ASSERT_TRUE(results[0].ok) << results[0].error.value_or("");
    const auto chunks = png_chunks(testing::read_bytes(results[0].output));
    std::vector<std::uint8_t> compressed;
    std::vector<std::string> types;
    for (const Chunk& c : chunks) {
        // Runs of one type collapse to one entry, so many IDAT chunks compare as one, and any
        // ancillary chunk shows up in the list.
        if (types.empty() || types.back() != c.type) types.push_back(c.type);
        if (c.type == "IDAT") compressed.insert(compressed.end(), c.data.begin(), c.data.end());
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const auto& ihdr = chunks[0].data;
    // Width is a big-endian 32-bit field, so 50 sits in its last byte.
    EXPECT_EQ(ihdr[3], 50);   // width, low byte
    EXPECT_EQ(ihdr[8], 8);    // bit depth
    EXPECT_EQ(ihdr[9], 6);    // truecolour with alpha
    EXPECT_EQ(ihdr[12], 0);   // not interlaced
    // The top two bits of the second zlib byte give the compression level class; 0 is the fastest.
    EXPECT_EQ(compressed[1] >> 6, 0) << "zlib header names the fastest level";

    const std::size_t stride = 50 * 4;
    // Each inflated row is a filter-type byte followed by 200 pixel bytes: 30 x 201 = 6030 bytes.
    std::vector<std::uint8_t> filtered(30 * (stride + 1));
    uLongf size = filtered.size();
    ASSERT_EQ(uncompress(filtered.data(), &size, compressed.data(), compressed.size()), Z_OK);
    ASSERT_EQ(size, filtered.size());

    // PNG is lossless, so the decoded pixels equal the rows the encoder filtered, and the
    // candidate filters can be rebuilt from them.
    const testing::Pixels pixels = testing::read_pixels(results[0].output);
    ASSERT_EQ(pixels.bands, 4);
    for (int y = 0; y < 30; ++y) {
        const std::uint8_t* row = pixels.data.data() + y * stride;
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        std::array<std::vector<std::uint8_t>, 5> candidates;
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours are 4 bytes apart in 8-bit RGBA; any neighbour outside the image counts
            // as 0, as PNG filtering defines for the first row and column.
            const int a = i >= 4 ? row[i - 4] : 0, b = up ? up[i] : 0, c = up && i >= 4 ? up[i - 4] : 0;
            candidates[1].push_back(static_cast<std::uint8_t>(row[i] - a));
            candidates[2].push_back(static_cast<std::uint8_t>(row[i] - b));
            // Average uses the floor of (a + b) / 2.
            candidates[3].push_back(static_cast<std::uint8_t>(row[i] - (a + b) / 2));
            candidates[4].push_back(static_cast<std::uint8_t>(row[i] - paeth(a, b, c)));
        }
        const int chosen = filtered[y * (stride + 1)];
        ASSERT_GE(chosen, 1) << "row " << y << ": None is not among the filters";
        ASSERT_LE(chosen, 4);
        int best = signed_sum(candidates[1]);
        for (int f = 2; f <= 4; ++f) best = std::min(best, signed_sum(candidates[f]));
        // Compares sums rather than filter numbers, so a row where two filters tie passes with
        // either one.
        EXPECT_EQ(signed_sum(candidates[chosen]), best) << "row " << y;
        EXPECT_EQ(pixels.at(7, y)[3], 255);
    }
}

}  // namespace
}  // namespace kelvadra::commands
