/*
 * Checks the embedded page-file table against the fixture folder it was built from. Each stored
 * stream must decompress to the exact bytes of its fixture file. serve_page_file maps request
 * paths onto entries, falls back to /index.html and picks a content type, while load_page_file
 * matches exactly and refuses broken or padded streams.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/frontend_assets.h"
#include "shell/page_files.h"

namespace kelvadra::shell {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_plain(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const PageFileTable table = app::FRONTEND_ASSETS;  // built from the fixture folder

TEST(PageFiles, EveryStoredStreamDecompressesToTheExactFile) {
    ASSERT_EQ(table.size(), 6u);
    for (const auto& file : table) {
        auto bytes = load_page_file(table, file.path);
        ASSERT_TRUE(bytes) << file.path;
        EXPECT_EQ(bytes->size(), file.plain_size) << file.path;
        // Entry paths start with '/', and joining an absolute path would replace PAGE_FIXTURE_DIR,
        // so the slash is dropped first.
        EXPECT_EQ(*bytes, read_plain(fs::path(PAGE_FIXTURE_DIR) / std::string(file.path.substr(1)))) << file.path;
    }
}

TEST(PageFiles, LookupFallbacks) {
    struct Case {
        const char* requested;
        const char* served;
        const char* type;
    };
    // Extensionless paths try ".html"; a missing asset or a path whose case differs is served as
    // /index.html.
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/about", "/about.html", "text/html"},
        {"/assets/index-a1.js", "/assets/index-a1.js", "text/javascript"},
        {"/assets/index-b2.css", "/assets/index-b2.css", "text/css"},
        {"/assets/missing-zz.js", "/index.html", "text/html"},
        {"/INDEX.HTML", "/index.html", "text/html"},
        {"/Assets/index-a1.js", "/index.html", "text/html"},
        {"/icons/32x32.png", "/icons/32x32.png", "image/png"},
        {"/icon.ico", "/icon.ico", "image/vnd.microsoft.icon"},
    };
    for (const auto& c : cases) {
        auto served = serve_page_file(table, c.requested);
        ASSERT_TRUE(served) << c.requested;
        EXPECT_EQ(served->path, c.served) << c.requested;
        EXPECT_EQ(served->content_type, c.type) << c.requested;
    }
}

TEST(PageFiles, CaseDiffersMeansNoDirectMatch) {
    // Direct loads match case exactly; only serve_page_file falls back.
    EXPECT_FALSE(load_page_file(table, "/Index.html"));
    EXPECT_TRUE(load_page_file(table, "/index.html"));
}

TEST(PageFiles, ContentTypeFromContentThenExtension) {
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
    const std::vector<std::uint8_t> text{'h', 'i'};
    // The bytes decide first, so PNG content beats the .bin extension; plain text falls to the
    // extension.
    EXPECT_EQ(page_content_type("/x.bin", png), "image/png");
    EXPECT_EQ(page_content_type("/x.mjs", text), "text/javascript");
    EXPECT_EQ(page_content_type("/x.json", text), "application/json");
    EXPECT_EQ(page_content_type("/x.unknown", text), "application/octet-stream");
    EXPECT_EQ(page_content_type("/noextension", text), "application/octet-stream");
    EXPECT_EQ(page_content_type("/dir.d/file", text), "application/octet-stream");
}

TEST(PageFiles, BrokenStreamCountsAsMissing) {
    static const std::uint8_t garbage[] = {0x1b, 0xff, 0x00, 0x42, 0x13};
    // A stream that does not decode counts as absent, so serving "/" finds no fallback either.
    static const PageFile broken[] = {{"/index.html", garbage, 10}};
    EXPECT_FALSE(load_page_file(broken, "/index.html"));
    EXPECT_FALSE(serve_page_file(broken, "/"));
}

TEST(PageFiles, TrailingBytesAfterTheStreamAreRefused) {
    auto good = table.front();
    std::vector<std::uint8_t> longer(good.brotli.begin(), good.brotli.end());
    // One byte after a complete stream must still fail the load.
    longer.push_back(0);
    const PageFile padded[] = {{good.path, longer, good.plain_size}};
    EXPECT_FALSE(load_page_file(padded, good.path));
}

}  // namespace
}  // namespace kelvadra::shell
