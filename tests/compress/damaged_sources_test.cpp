#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <stdio.h>

#include "commands/compress/compress_images.h"
#include "commands/compress/pixel_budget.h"
#include "test_support.h"

namespace kelvadra::commands {
namespace {

using testing::item;
using testing::TempDir;

// The lengths a fixture is cut to: every one near the start (empty, one
// byte, the header and its first fields), then a spread through the data.
std::vector<std::size_t> cut_lengths(std::size_t size) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < size; n += n < 96 ? 1 : 3) lengths.push_back(n);
    return lengths;
}

class CutShortSource : public ::testing::TestWithParam<const char*> {};

// A cut file either fails its item or, where only bytes after the pixels
// went (a trailer, an end marker, smaller copies), gives the whole image.
// Anything else is a decoder filling the gap with made-up pixels.
TEST_P(CutShortSource, FailsItsItemOrDecodesTheWholeImage) {
    const std::string name = GetParam();
    const auto whole = testing::read_bytes(testing::fixture(name));
    TempDir reference_out;
    const auto reference = compress_images({item(testing::fixture(name), "png")}, reference_out.path().string());
    ASSERT_TRUE(reference[0].ok) << reference[0].error.value_or("");
    const testing::Pixels expected = testing::read_pixels(reference[0].output);

    TempDir sources;
    std::vector<CompressItem> items;
    for (const std::size_t length : cut_lengths(whole.size())) {
        const std::string path = sources / (std::to_string(length) + "-" + name);
        testing::write_bytes(path, {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)});
        items.push_back(item(path, "png"));
    }
    TempDir out;
    const auto results = compress_images(items, out.path().string());
    ASSERT_EQ(results.size(), items.size());
    std::vector<std::string> written;
    for (const auto& r : results) {
        if (!r.ok) {
            EXPECT_FALSE(r.error.value_or("").empty()) << r.input;
            EXPECT_EQ(r.output, "") << r.input;
            continue;
        }
        written.push_back(std::filesystem::path(r.output).filename());
        const testing::Pixels got = testing::read_pixels(r.output);
        EXPECT_TRUE(got.width == expected.width && got.height == expected.height && got.data == expected.data)
            << r.input << " decoded to other pixels than the whole file";
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(testing::folder_entries(out.path()), written) << "a failed item left a file";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CutShortSource,
                         ::testing::Values("quadrants.jpg", "quadrants.png", "quadrants.webp", "quadrants.gif",
                                           "quadrants.tif", "quadrants.bmp", "quadrants.ico", "quadrants.tga",
                                           "quadrants.ppm", "quadrants.ff", "quadrants.hdr", "quadrants.dds",
                                           "quadrants.exr"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

// The fixture with its frame header claiming `width` x `height`.
std::vector<std::uint8_t> jpeg_declaring(std::uint16_t width, std::uint16_t height) {
    auto bytes = testing::read_bytes(testing::fixture("quadrants.jpg"));
    for (std::size_t at = 2; at + 9 < bytes.size();) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (marker == 0xC0) {
            bytes[at + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[at + 6] = static_cast<std::uint8_t>(height);
            bytes[at + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[at + 8] = static_cast<std::uint8_t>(width);
            return bytes;
        }
        at += 2 + length;
    }
    ADD_FAILURE() << "the JPEG fixture has no baseline frame header";
    return bytes;
}

struct DamagedCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// The bytes of a literal, NULs included, without the final one.
template <std::size_t N>
std::vector<std::uint8_t> text_bytes(const char (&text)[N]) {
    return {text, text + N - 1};
}

// Files whose headers promise more than they hold, each in a request
// between two good items, which must come out as usual.
TEST(DamagedSources, FailTheirItemAndLeaveTheOthersAlone) {
    const auto ppm = testing::read_bytes(testing::fixture("quadrants.ppm"));
    std::vector<std::uint8_t> ppm_claiming_more = text_bytes("P6\n1600 1600\n255\n");
    ppm_claiming_more.insert(ppm_claiming_more.end(), ppm.begin() + 13, ppm.end());
    const DamagedCase cases[] = {
        {"12000x12000.jpg", jpeg_declaring(12000, 12000)},
        {"17x16.jpg", jpeg_declaring(17, 16)},
        {"1600x1600.ppm", ppm_claiming_more},
        {"empty.webp", {}},
        {"empty.gif", {}},
        {"one-byte.webp", {'R'}},
        {"riff-only.webp", text_bytes("RIFF\x10\0\0\0WEBPVP8L")},
        {"signature-only.gif", text_bytes("GIF89a")},
    };
    TempDir sources;
    std::vector<CompressItem> items{item(testing::fixture("quadrants.png"), "jpg")};
    for (const auto& c : cases) {
        testing::write_bytes(sources / c.name, c.bytes);
        items.push_back(item(sources / c.name, "jpg"));
    }
    items.push_back(item(testing::fixture("quadrants.gif"), "jpg"));
    TempDir out;
    const auto results = compress_images(items, out.path().string());
    ASSERT_EQ(results.size(), items.size());
    EXPECT_TRUE(results.front().ok) << results.front().error.value_or("");
    EXPECT_TRUE(results.back().ok) << results.back().error.value_or("");
    for (std::size_t i = 1; i + 1 < results.size(); ++i) {
        EXPECT_FALSE(results[i].ok) << cases[i - 1].name;
        EXPECT_FALSE(results[i].error.value_or("").empty()) << cases[i - 1].name;
    }
    EXPECT_EQ(testing::folder_entries(out.path()), (std::vector<std::string>{"quadrants.jpg", "quadrants_1.jpg"}));
}

TEST(DamagedSources, AnEmptyFileSaysSo) {
    TempDir sources;
    TempDir out;
    for (const char* name : {"nothing.webp", "nothing.png", "nothing.bmp", "nothing.ff"}) {
        testing::write_bytes(sources / name, {});
        const auto results = compress_images({item(sources / name, "png")}, out.path().string());
        EXPECT_NE(results[0].error.value_or("").find("is empty"), std::string::npos)
            << name << ": " << results[0].error.value_or("");
    }
}

// Formats read whole into memory: a file bigger than any image within the
// pixel budget is refused unread (the files here are sparse).
TEST(DamagedSources, AFileTooLargeForItsFormatIsNotRead) {
    TempDir sources;
    TempDir out;
    for (const char* name : {"huge.bmp", "huge.dds"}) {
        const std::string path = sources / name;
        testing::write_bytes(path, {'B', 'M'});
        std::filesystem::resize_file(path, kMaxPixelBytes + 65536 + 1);
        const auto results = compress_images({item(path, "png")}, out.path().string());
        EXPECT_NE(results[0].error.value_or("").find("larger than the limit"), std::string::npos)
            << name << ": " << results[0].error.value_or("");
    }
}

// Another process swapping the name between the intact file and an empty
// one while items decode it: each item decodes the file it judged, so it
// either comes out whole or fails as empty, and the process lives.
TEST(DamagedSources, ANameSwappedDuringTheRequestDecodesTheFileJudged) {
    TempDir sources;
    const std::string name = sources / "swapped.webp";
    const std::string other = sources / "other.webp";
    testing::write_bytes(name, testing::read_bytes(testing::fixture("quadrants.webp")));
    testing::write_bytes(other, {});
    if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
        GTEST_SKIP() << "this file system cannot exchange names";
    }
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) ::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    // Requests of a few hundred items: the names of one request's outputs
    // are found one after another.
    std::size_t whole_in_all = 0;
    for (int request = 0; request < 20; ++request) {
        TempDir out;
        const auto results = compress_images(std::vector<CompressItem>(250, item(name, "png")), out.path().string());
        std::size_t whole = 0;
        for (const auto& r : results) {
            if (r.ok) {
                ++whole;
                EXPECT_EQ(r.width, 16u);
            } else {
                EXPECT_NE(r.error.value_or("").find("is empty"), std::string::npos) << r.error.value_or("");
            }
        }
        EXPECT_EQ(testing::folder_entries(out.path()).size(), whole);
        whole_in_all += whole;
    }
    done = true;
    swapper.join();
    EXPECT_GT(whole_in_all, 0u) << "the intact file was never decoded";
}

}  // namespace
}  // namespace kelvadra::commands
