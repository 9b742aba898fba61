/*
 * Tests FsScope, which judges whether a path may be touched. It resolves the path the way the
 * system would, following links before ".." steps and starting from the working folder when the
 * path is relative. It then matches the real path against granted and denied patterns, where a
 * denial wins, and against folders and files granted at run time by a pick or a drop. A judged
 * path comes back resolved, and a refusal comes back as an error naming the path as given.
 * resolve_path and path_matches_pattern, which FsScope relies on, are also tested on their own.
 */
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/files/fs_scope.h"

namespace kelvadra::shell {
namespace {

namespace fs = std::filesystem;

// A private tree: home/ with a few entries, and outside/ beside it.
class ScopeTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder under /tmp from mkdtemp, so tests cannot see each other's
    // files. TearDown removes it.
    void SetUp() override {
        char pattern[] = "/tmp/kelvadra-scope-XXXXXX";
        root_ = ::mkdtemp(pattern);
        home_ = root_ / "home";
        outside_ = root_ / "outside";
        for (auto dir : {home_ / "docs", outside_ / "picked" / "sub", outside_ / "dropped-dir" / "deep" / "er",
                         outside_ / "other"})
            fs::create_directories(dir);
        for (auto file : {home_ / "a.txt", outside_ / "secret.txt", outside_ / "picked" / "x.png",
                          outside_ / "picked" / "sub" / "y.png", outside_ / "dropped.png", outside_ / "beside.png"})
            std::ofstream(file) << "x";
        // link-out leads out of home, dangling points at a file outside that does not exist, and
        // link-in stays inside home. The cases below rely on all three.
        fs::create_symlink(outside_, home_ / "link-out");
        fs::create_symlink(outside_ / "nowhere.txt", home_ / "dangling");
        fs::create_symlink(home_ / "docs", home_ / "link-in");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Grants home itself and everything under it, because "**" also matches zero components, and
    // denies nothing.
    FsScope scope() { return FsScope({"$HOME/*", "$HOME/**"}, {}, home_); }

    fs::path root_, home_, outside_;
};

TEST_F(ScopeTest, CapabilityPatternsAndEscapes) {
    auto s = scope();
    struct Case {
        std::string path;
        bool allowed;
    };
    // Paths that do not exist yet are judged by where they would be. Links are followed before
    // "..", so link-out/../home/a.txt first reaches outside, then root_, then home/a.txt and is
    // allowed, while a dangling link is judged by its target outside.
    const Case cases[] = {
        {home_.string(), true},
        {(home_ / "a.txt").string(), true},
        {(home_ / "Kelvadra").string(), true},  // not there yet: still in scope
        {(home_ / "Kelvadra" / "out.png").string(), true},
        {(home_ / "docs" / "deeper" / "still.png").string(), true},
        {(home_ / "link-in" / "z.png").string(), true},
        {(outside_ / "secret.txt").string(), false},
        {(home_ / ".." / "outside" / "secret.txt").string(), false},
        {(home_ / "docs" / ".." / ".." / "outside").string(), false},
        {(home_ / "link-out" / "secret.txt").string(), false},
        {(home_ / "link-out").string(), false},
        {(home_ / "link-out" / ".." / "home" / "a.txt").string(), true},
        {(home_ / "dangling").string(), false},
        {root_.string(), false},
        {"/etc/passwd", false},
        {"", false},
        // A NUL would end the path early for the system, which would then
        // open another file than the one judged.
        {home_.string() + "/a.txt" + std::string(1, '\0') + ".png", false},
        {home_.string() + "/" + std::string(1, '\0') + "x", false},
        // Longer than the system takes: refused before any work on it.
        {home_.string() + std::string(PATH_MAX, '/') + "a.txt", false},
    };
    // has_value() is compared alone here; what the resolved path holds is checked in the tests
    // below.
    for (const auto& c : cases) EXPECT_EQ(s.check(c.path).has_value(), c.allowed) << c.path;
}

TEST_F(ScopeTest, ANameToReplaceIsJudgedAsTheNameItself) {
    fs::create_symlink(home_ / "a.txt", home_ / "docs" / "planted");
    auto s = scope();
    // By default the last link is followed, so the planted link is judged, and returned, as the
    // file it points to.
    EXPECT_EQ(*s.check((home_ / "docs" / "planted").string()), home_ / "a.txt");
    // With Last::AsName only the folders above are resolved and the last component is kept as
    // written, as for a link that is about to be replaced.
    EXPECT_EQ(*s.check((home_ / "docs" / "planted").string(), FsScope::Last::AsName), home_ / "docs" / "planted");
    EXPECT_EQ(*s.check((home_ / "link-in" / "planted").string(), FsScope::Last::AsName), home_ / "docs" / "planted");
    // A ".." at the end is still a step and not a name, so it resolves to home_ even with AsName.
    EXPECT_EQ(*s.check((home_ / "docs" / "..").string(), FsScope::Last::AsName), home_);
    // The parent folder resolves outside, so the new name is refused even though it does not
    // exist.
    EXPECT_FALSE(s.check((home_ / "link-out" / "new.png").string(), FsScope::Last::AsName));
}

TEST_F(ScopeTest, RelativePathsAreJudgedFromTheWorkingFolder) {
    auto s = scope();
    auto saved = fs::current_path();
    // The working folder belongs to the whole process, so it is restored at the end; EXPECT does
    // not stop the test, so the restore always runs.
    fs::current_path(home_ / "docs");
    EXPECT_TRUE(s.check("note.txt").has_value());
    EXPECT_FALSE(s.check("../../outside/secret.txt").has_value());
    fs::current_path(saved);
}

TEST_F(ScopeTest, AGoneWorkingFolderCostsNothingButRelativePaths) {
    auto saved = fs::current_path();
    fs::create_directories(root_ / "gone");
    fs::current_path(root_ / "gone");
    // The process now sits in a removed folder. Building the scope and granting or judging
    // absolute paths must still work; only relative paths have nothing left to be judged from.
    fs::remove(root_ / "gone");
    auto s = scope();
    EXPECT_NO_THROW(s.add_dropped(outside_ / "dropped.png"));
    EXPECT_TRUE(s.check((outside_ / "dropped.png").string()));
    fs::current_path(saved);
}

TEST_F(ScopeTest, ForbiddenErrorNamesThePath) {
    auto result = scope().check("/etc/passwd");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "forbidden path: /etc/passwd");
}

TEST_F(ScopeTest, PickedFolderOpensItsDirectEntriesOnly) {
    auto s = scope();
    s.add_picked_folder(outside_ / "picked");
    EXPECT_TRUE(s.check((outside_ / "picked").string()));
    EXPECT_TRUE(s.check((outside_ / "picked" / "x.png").string()));
    // A name that does not exist yet directly in the picked folder is allowed, so a file can be
    // created there.
    EXPECT_TRUE(s.check((outside_ / "picked" / "new-file.png").string()));
    // Entries of a subfolder are refused, whether or not they exist.
    EXPECT_FALSE(s.check((outside_ / "picked" / "sub" / "y.png").string()));
    EXPECT_FALSE(s.check((outside_ / "picked" / "sub" / "new.png").string()));
    EXPECT_FALSE(s.check((outside_ / "secret.txt").string()));
    EXPECT_FALSE(s.check((outside_ / "picked" / ".." / "secret.txt").string()));
}

TEST_F(ScopeTest, DroppedFileAloneAndDroppedFolderWithEverythingBelow) {
    auto s = scope();
    s.add_dropped(outside_ / "dropped.png");
    s.add_dropped(outside_ / "dropped-dir");
    EXPECT_TRUE(s.check((outside_ / "dropped.png").string()));
    EXPECT_FALSE(s.check((outside_ / "beside.png").string()));
    EXPECT_TRUE(s.check((outside_ / "dropped-dir" / "deep" / "er" / "f.png").string()));
    // The match is by whole components: a sibling whose name only starts with the dropped folder's
    // name is not inside it.
    EXPECT_FALSE(s.check((outside_ / "dropped-dir-not").string()));
    // Dropping something opens nothing above it.
    EXPECT_FALSE(s.check(outside_.string()));
}

TEST_F(ScopeTest, SymlinkInsidePickedFolderLeadingOutIsRefused) {
    // The link is a direct entry of the picked folder, but it is judged by its target outside,
    // which no grant covers.
    fs::create_symlink(outside_ / "other", outside_ / "picked" / "jump");
    auto s = scope();
    s.add_picked_folder(outside_ / "picked");
    EXPECT_FALSE(s.check((outside_ / "picked" / "jump").string()));
    EXPECT_FALSE(s.check((outside_ / "picked" / "jump" / "f.png").string()));
}

TEST_F(ScopeTest, WildcardCharactersInGrantedPathsAreLiteral) {
    fs::create_directories(outside_ / "a*");
    fs::create_directories(outside_ / "ab");
    auto s = scope();
    s.add_dropped(outside_ / "a*");
    // A granted path is matched as literal text, so "*" in a folder's name matches only that name
    // and not "ab".
    EXPECT_TRUE(s.check((outside_ / "a*" / "f.png").string()));
    EXPECT_FALSE(s.check((outside_ / "ab" / "f.png").string()));
}

TEST_F(ScopeTest, DeniedPatternWins) {
    FsScope s({"$HOME/**"}, {"$HOME/docs/**"}, home_);
    EXPECT_TRUE(s.check((home_ / "a.txt").string()));
    EXPECT_FALSE(s.check((home_ / "docs" / "x").string()));
    // Denials are matched after links are resolved, so link-in/x is judged as docs/x and denied
    // too.
    EXPECT_FALSE(s.check((home_ / "link-in" / "x").string()));
}

TEST(ResolvePath, FollowsLinksBeforeParentSteps) {
    char pattern[] = "/tmp/kelvadra-resolve-XXXXXX";
    fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "real" / "inner");
    fs::create_symlink(root / "real" / "inner", root / "link");
    fs::create_symlink("loop2", root / "loop1");
    fs::create_symlink("loop1", root / "loop2");
    // link is followed before "..", so the ".." leaves real/inner and not root.
    EXPECT_EQ(*resolve_path(root / "link" / ".." / "f", "/"), root / "real" / "f");
    // A relative path is taken from the second argument; "." steps are dropped and ".." removes
    // the step before it.
    EXPECT_EQ(*resolve_path("x/./y/../z", root), root / "x" / "z");
    // ".." at the root stays at the root.
    EXPECT_EQ(*resolve_path("/../..", "/"), fs::path("/"));
    // Two links that point at each other never resolve, so an error comes back and the loop is not
    // followed forever.
    EXPECT_FALSE(resolve_path(root / "loop1", "/"));
    fs::remove_all(root);
}

TEST(PathPatterns, OneComponentAndAnyDepth) {
    const fs::path home = "/home/u";
    struct Case {
        const char* path;
        const char* pattern;
        bool matches;
    };
    // "*" matches exactly one component and "**" any number, zero included; $HOME is replaced by
    // the given home, and matching stops at component boundaries, so /home/uv is not under
    // /home/u. A relative pattern matches no absolute path.
    const Case cases[] = {
        {"/home/u/a", "$HOME/*", true},          {"/home/u/a/b", "$HOME/*", false},
        {"/home/u", "$HOME/*", false},           {"/home/u", "$HOME/**", true},
        {"/home/u/a/b/c", "$HOME/**", true},     {"/home/uv/a", "$HOME/**", false},
        {"/home/u/x.png", "$HOME/*.png", true},  {"/home/u/x.jpg", "$HOME/*.png", false},
        {"/srv/a/b", "/srv/**/b", true},         {"/srv/b", "/srv/**/b", true},
        {"/home/u/a", "relative/*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(path_matches_pattern(c.path, c.pattern, home), c.matches) << c.path << " " << c.pattern;
}

// The bound on a path's length at its edge: 4095 bytes are judged, 4096
// are refused before anything is looked up.
TEST_F(ScopeTest, PathLengthBoundAtItsEdge) {
    auto s = scope();
    // Builds a path of exactly the given length under home_ from 200-byte components, each kept
    // short enough for a single name. With the 31-byte home_ that mkdtemp gives here and 4095
    // bytes, the loop adds 20 components (4020 bytes) and leaves 44, which become "/" and 43 'b's.
    auto path_of = [&](std::size_t length) {
        std::string path = home_.string();
        while (length - path.size() > 201) path += "/" + std::string(200, 'a');
        return path + "/" + std::string(length - path.size() - 1, 'b');
    };
    for (std::size_t length : {4095u, 4096u}) {
        const std::string path = path_of(length);
        ASSERT_EQ(path.size(), length);
        auto judged = s.check(path);
        // The path does not exist and has no links in it, so when it is judged it comes back
        // unchanged.
        if (length < PATH_MAX) {
            EXPECT_EQ(judged, fs::path(path)) << length;
        } else {
            // At PATH_MAX bytes the refusal names the whole path, as for any other refused path.
            EXPECT_EQ(judged, std::unexpected("forbidden path: " + path)) << length;
        }
    }
}

}  // namespace
}  // namespace kelvadra::shell
