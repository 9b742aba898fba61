/*
 * Checks how compressed outputs get their names and folder: the stem and extension taken from the
 * request, path joining, exclusive creation of the first unused "stem_N.ext" name, removal that
 * spares a file put at the name afterwards, and the default folder built from HOME. The creation
 * tests run in a private TempDir and close the returned descriptor themselves.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "commands/compress/output_folder.h"
#include "commands/compress/output_naming.h"
#include "test_support.h"

namespace kelvadra::commands {
namespace {

using testing::folder_entries;
using testing::ScopedEnv;
using testing::TempDir;

TEST(OutputNaming, StemIsTheLastComponentWithoutItsLastExtension) {
    // Only the last extension goes, a leading dot belongs to the name, and dots in parent folders
    // are ignored. Inputs with no usable name fall back to "out": empty, root, "..", or bytes that
    // are not UTF-8.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/photo.jpg", "photo"},   {"photo.tar.gz", "photo.tar"}, {"/a/.hidden", ".hidden"},
        {"/a/.hidden.png", ".hidden"}, {"noext", "noext"},           {"/a/b.c/name", "name"},
        {"", "out"},                   {"/", "out"},                  {"/a/..", "out"},
        {"/a/\xff\xfe.png", "out"},    {"照片.PNG", "照片"},
    };
    for (const auto& [input, stem] : cases) EXPECT_EQ(output_stem(input), stem) << input;
}

TEST(OutputNaming, ExtensionIsPngOnlyForPngInAnyCase) {
    // The format is compared without regard to case but is not trimmed, so " png" falls to "jpg"
    // like every other value.
    const std::pair<const char*, const char*> cases[] = {
        {"png", "png"}, {"PNG", "png"}, {"Png", "png"},   {" png", "jpg"}, {"png ", "jpg"},
        {"webp", "jpg"}, {"jpeg", "jpg"}, {"", "jpg"}, {"jpg", "jpg"},
    };
    for (const auto& [format, ext] : cases) EXPECT_EQ(output_extension(format), ext) << format;
}

TEST(OutputNaming, JoinPutsOneSeparatorBetween) {
    EXPECT_EQ(join_path("/out", "a.jpg"), "/out/a.jpg");
    // A trailing slash on the folder is not doubled, and an empty folder leaves the file name
    // alone.
    EXPECT_EQ(join_path("/out/", "a.jpg"), "/out/a.jpg");
    EXPECT_EQ(join_path("", "a.jpg"), "a.jpg");
}

TEST(OutputNaming, CreatesTheFirstFreeNameAndNeverAnExistingOne) {
    TempDir dir;
    testing::write_bytes(dir / "photo.jpg", {1});
    // Each entry blocks one candidate: the file photo.jpg, the directory photo_1.jpg and the link
    // photo_2.jpg. The search must therefore land on photo_3.jpg.
    std::filesystem::create_directory(dir / "photo_1.jpg");
    // A dangling link: the existence test misses it, exclusive creation does not.
    std::filesystem::create_symlink(dir / "nowhere", dir / "photo_2.jpg");
    auto created = create_free_output(dir.path().string(), "photo", "jpg");
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(created->path, dir / "photo_3.jpg");
    ::close(created->fd);
    // The existing file keeps its byte and the link target never appears, so creation neither
    // truncated nor followed anything.
    EXPECT_EQ(testing::read_bytes(dir / "photo.jpg"), std::vector<std::uint8_t>{1});
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(OutputNaming, CreationFailureGivesTheSystemsDescription) {
    TempDir dir;
    testing::write_bytes(dir / "file", {});
    auto created = create_free_output(dir / "file", "photo", "jpg");
    ASSERT_FALSE(created.has_value());
    // The error is the operating system's message for a path whose parent is a regular file.
    EXPECT_EQ(created.error(), "Not a directory");
}

TEST(OutputNaming, RemovesOnlyItsOwnFile) {
    TempDir dir;
    auto created = create_free_output(dir.path().string(), "a", "png");
    ASSERT_TRUE(created.has_value());
    remove_created_file(*created);
    EXPECT_TRUE(folder_entries(dir.path()).empty());

    auto replaced = create_free_output(dir.path().string(), "b", "png");
    ASSERT_TRUE(replaced.has_value());
    // Removing and rewriting the path keeps the name but puts a different file there, which
    // remove_created_file must leave in place.
    std::filesystem::remove(replaced->path);
    testing::write_bytes(replaced->path, {7});  // someone else's file now sits at the name
    remove_created_file(*replaced);
    EXPECT_EQ(testing::read_bytes(replaced->path), std::vector<std::uint8_t>{7});
}

TEST(OutputFolder, DefaultIsHomeJoinedWithTheProductFolder) {
    {
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(resolve_output_folder(std::nullopt), "/home/someone/Kelvadra");
    }
    {
        // A trailing slash in HOME does not produce a double separator.
        ScopedEnv home("HOME", "/home/someone/");
        EXPECT_EQ(resolve_output_folder(std::nullopt), "/home/someone/Kelvadra");
    }
    {
        ScopedEnv home("HOME", nullptr);
        // With HOME unset, or (below) holding bytes that are not UTF-8, the folder is taken
        // relative to the working directory.
        EXPECT_EQ(resolve_output_folder(std::nullopt), "./Kelvadra");
    }
    {
        ScopedEnv home("HOME", "/home/\xff");
        EXPECT_EQ(resolve_output_folder(std::nullopt), "./Kelvadra");
    }
    EXPECT_EQ(resolve_output_folder(std::string(" ~/x ")), " ~/x ");  // used unchanged
    // An empty explicit folder stays empty rather than falling back to the default.
    EXPECT_EQ(resolve_output_folder(std::string()), "");
}

}  // namespace
}  // namespace kelvadra::commands
