/*
 * Drives the path, fs, event, app, resources and image plugins through send_call, as page commands
 * arrive, and compares each Answer with the exact text or JSON expected. The Plugins fixture gives
 * each test a fresh temporary root with a home folder inside, points HOME there, and builds a
 * FakeHost whose file scope covers that home before the fs plugin's init runs. Race tests run a
 * Swapper thread that keeps putting a symbolic link in a path's place and count any read or write
 * that reached the folder outside. Other tests check the bound of 256 open handles per page and
 * how CurrentPage frees a replaced page's resources.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <glib.h>

#include "plugin_fakes.h"
#include "shell/application.h"
#include "shell/channel.h"
#include "shell/facilities/facilities.h"
#include "shell/current_page.h"
#include "shell/plugins/fs_plugin.h"

namespace kelvadra::shell {
namespace {

namespace fs = std::filesystem;

class Plugins : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/kelvadra-plugins-XXXXXX";
        root_ = ::mkdtemp(pattern);
        home_ = root_ / "home";
        fs::create_directories(home_ / "docs");
        // The length argument keeps the zero byte; a string built from the bare literal would stop
        // at it. The file commands later read these three bytes back as "AAH/".
        std::ofstream(home_ / "docs" / "a.bin") << std::string("\x00\x01\xff", 3);
        ::setenv("HOME", home_.c_str(), 1);
        // HOME is set just before, so path.known_folder "home" answers home_.
        host_ = std::make_unique<FakeHost>(home_);
        // The host must exist first because init takes it; only fs_ is initialized here, and its
        // init installs the drop handler that DroppedFilesGrowTheScope calls.
        fs_->init(*host_);
    }
    // Removes the whole root, including the folders some tests place outside home.
    void TearDown() override { fs::remove_all(root_); }

    // Sends one command and waits for its answer; nullopt when not provided.
    std::optional<Answer> send(Plugin& plugin, const std::string& wire, nlohmann::json args) {
        return send_call(plugin, wire, std::move(args), window_);
    }

    std::string in_home(const std::string& name) const { return (home_ / name).string(); }

    fs::path root_, home_;
    std::unique_ptr<FakeHost> host_;
    // The other plugins are built here but initialized only in the tests that need them.
    std::unique_ptr<Plugin> fs_ = make_fs_plugin();
    std::unique_ptr<Plugin> path_ = make_path_facility();
    std::unique_ptr<Plugin> events_ = make_event_facility();
    // Every command is sent with this window, so handles from fs.open land in its page's resource
    // table.
    std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_F(Plugins, PathCommands) {
    using nlohmann::json;
    // path.resolve starts relative paths from the working directory, so those expectations are
    // built from it.
    const fs::path cwd = fs::current_path();
    // join restarts at an absolute element and skips empty ones; normalize keeps ".." above a
    // relative start, drops it at the root and gives "." when nothing is left; extname ignores a
    // trailing slash but finds nothing for a leading dot, a final dot or a dot only in a folder
    // name.
    const std::tuple<const char*, json, Answer> cases[] = {
        {"path.known_folder", {{"folder", "home"}}, {true, json(home_.string()).dump()}},
        {"path.known_folder", {{"folder", "attic"}}, {false, "unknown folder: attic"}},
        {"path.join", {{"paths", {"/h", "K", "a.png"}}}, {true, R"("/h/K/a.png")"}},
        {"path.join", {{"paths", {"/h/", "", "b"}}}, {true, R"("/h/b")"}},
        {"path.join", {{"paths", {"/h", "/abs"}}}, {true, R"("/abs")"}},
        {"path.join", {{"paths", {"/h", 3}}}, {false, "invalid args `paths` for command `path.join`: expected a list of strings"}},
        {"path.basename", {{"path", "/h/K/a.png"}}, {true, R"("a.png")"}},
        {"path.basename", {{"path", "/h/K/"}}, {true, R"("K")"}},
        {"path.basename", {{"path", "/"}}, {false, "the path has no base name: /"}},
        {"path.basename", json::object(), {false, "invalid args `path` for command `path.basename`: command path.basename missing required key path"}},
        {"path.normalize", {{"path", "/a/./b/../c"}}, {true, R"("/a/c")"}},
        {"path.normalize", {{"path", "a//b/"}}, {true, R"("a/b/")"}},
        {"path.normalize", {{"path", "a/../../b"}}, {true, R"("../b")"}},
        {"path.normalize", {{"path", "/../x"}}, {true, R"("/x")"}},
        {"path.normalize", {{"path", "a/.."}}, {true, R"(".")"}},
        {"path.normalize", {{"path", ""}}, {true, R"(".")"}},
        {"path.normalize", {{"path", {"a"}}}, {false, "invalid args `path` for command `path.normalize`: invalid type: sequence, expected a string"}},
        {"path.resolve", {{"paths", {"/h", "K/..", "a.png"}}}, {true, R"("/h/a.png")"}},
        {"path.resolve", {{"paths", {"/h", "/x/", "y/"}}}, {true, R"("/x/y")"}},
        {"path.resolve", {{"paths", {"in", "..", "b"}}}, {true, json((cwd / "b").string()).dump()}},
        {"path.resolve", {{"paths", json::array()}}, {true, json(cwd.string()).dump()}},
        {"path.resolve", {{"paths", "/h"}}, {false, "invalid args `paths` for command `path.resolve`: expected a list of strings"}},
        {"path.dirname", {{"path", "/h/K/a.png"}}, {true, R"("/h/K")"}},
        {"path.dirname", {{"path", "/h/K//"}}, {true, R"("/h")"}},
        {"path.dirname", {{"path", "/h"}}, {true, R"("/")"}},
        {"path.dirname", {{"path", "a.png"}}, {true, R"(".")"}},
        {"path.dirname", {{"path", "/"}}, {false, "the path has no parent folder: /"}},
        {"path.extname", {{"path", "/h/K/a.tar.gz"}}, {true, R"("gz")"}},
        {"path.extname", {{"path", "/h/K.d/"}}, {true, R"("d")"}},
        {"path.extname", {{"path", "/h/.profile"}}, {false, "the path has no extension: /h/.profile"}},
        {"path.extname", {{"path", "/h.d/a"}}, {false, "the path has no extension: /h.d/a"}},
        {"path.extname", {{"path", "a."}}, {false, "the path has no extension: a."}},
        {"path.is_absolute", {{"path", "/h/a"}}, {true, "true"}},
        {"path.is_absolute", {{"path", "h/a"}}, {true, "false"}},
        {"path.is_absolute", {{"path", ""}}, {true, "false"}},
        {"path.is_absolute", {{"paths", "/"}}, {false, "invalid args `path` for command `path.is_absolute`: command path.is_absolute missing required key path"}},
    };
    for (const auto& [wire, args, expected] : cases) EXPECT_EQ(send(*path_, wire, args), expected) << wire << " " << args;
    // A command the plugin does not provide makes handle return false, so the answer is nullopt,
    // not an error.
    EXPECT_EQ(send(*path_, "path.canonicalize", {{"path", "/a"}}), std::nullopt);
}

TEST_F(Plugins, FileCommands) {
    using nlohmann::json;
    auto in_home = [&](const char* name) { return (home_ / name).string(); };
    // Bytes travel as base64 text; a path below a regular file answers false rather than an error.
    const std::tuple<const char*, json, Answer> cases[] = {
        {"fs.read_file", {{"path", in_home("docs/a.bin")}}, {true, R"("AAH/")"}},
        {"fs.exists", {{"path", in_home("docs/a.bin")}}, {true, "true"}},
        {"fs.exists", {{"path", in_home("none")}}, {true, "false"}},
        {"fs.exists", {{"path", in_home("docs/a.bin/below")}}, {true, "false"}},
        {"fs.write_file", {{"path", in_home("docs/b.bin")}, {"data", "AAH/"}}, {true, "null"}},
        {"fs.write_file", {{"path", in_home("docs/c.bin")}, {"data", "not base64!"}},
         {false, "invalid args `data` for command `fs.write_file`: expected base64 text"}},
        {"fs.write_file", {{"path", in_home("docs/c.bin")}, {"data", json::array({0, 1})}},
         {false, "invalid args `data` for command `fs.write_file`: invalid type: sequence, expected a string"}},
        {"fs.mkdir", {{"path", in_home("K/x")}, {"recursive", true}}, {true, "null"}},
        {"fs.mkdir", {{"path", in_home("docs")}}, {false, "failed to create folder " + in_home("docs") + ": File exists"}},
        {"fs.read_file", {{"path", in_home("missing.bin")}},
         {false, "failed to read " + in_home("missing.bin") + ": No such file or directory"}},
        {"fs.read_file", {{"path", "/etc/hostname"}}, {false, "forbidden path: /etc/hostname"}},
    };
    for (const auto& [wire, args, expected] : cases) EXPECT_EQ(send(*fs_, wire, args), expected) << wire << " " << args;
    std::ifstream written(home_ / "docs" / "b.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), std::string("\x00\x01\xff", 3));
    EXPECT_TRUE(fs::is_directory(home_ / "K" / "x"));
    // Bad data is refused before the file is created.
    EXPECT_FALSE(fs::exists(home_ / "docs" / "c.bin"));
    // Deleting is not among the fs commands this plugin answers.
    EXPECT_EQ(send(*fs_, "fs.remove", {{"path", in_home("docs")}}), std::nullopt);
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What a careless user or a hostile page sends: each gets a clear error and
// touches nothing it must not.
TEST_F(Plugins, FileCommandsRefuseWhatTheyCannotDoSafely) {
    using nlohmann::json;
    // A zero byte inside a path: were it cut there, ".bashrc\0.png" would name .bashrc, so such
    // paths must be refused before any system call.
    const std::string nul(1, '\0');
    ::mkfifo((home_ / "x.png").c_str(), 0600);
    std::ofstream(home_ / ".bashrc") << "rc";
    {
        // The case list below expects the FIFO at x.png to be refused as not a regular file; a
        // read of a FIFO with no writer would wait.
        std::ofstream huge(home_ / "huge.bmp");  // sparse: costs no disk
        // 256 << 20 is 268435456 bytes, 256 MiB; one byte at that offset makes the file 268435457
        // bytes long.
        huge.seekp(256 << 20);  // one byte more than a file read may have
        huge << 'x';
    }
    std::string deep = home_.string();
    // A million "/a" segments add two million characters; the expected answer is a forbidden-path
    // error.
    for (int i = 0; i < 1'000'000; ++i) deep += "/a";
    const std::tuple<const char*, json, Answer> cases[] = {
        {"fs.read_file", {{"path", in_home("docs")}}, {false, "failed to read " + in_home("docs") + ": Is a directory"}},
        {"fs.read_file", {{"path", in_home("x.png")}}, {false, "failed to read " + in_home("x.png") + ": not a regular file"}},
        {"fs.write_file", {{"path", in_home("docs")}, {"data", "AAH/"}},
         {false, "failed to write " + in_home("docs") + ": Is a directory"}},
        {"fs.exists", {{"path", deep}}, {false, "forbidden path: " + deep}},
        {"fs.read_file", {{"path", in_home("huge.bmp")}},
         {false, "failed to read " + in_home("huge.bmp") + ": the file is larger than 256 MiB, too large for an image here"}},
        {"fs.read_file", {{"path", in_home(".bashrc" + nul + ".png")}}, {false, "forbidden path: " + in_home(".bashrc" + nul + ".png")}},
        {"fs.exists", {{"path", in_home(nul + "x")}}, {false, "forbidden path: " + in_home(nul + "x")}},
        {"fs.write_file", {{"path", in_home(".bashrc" + nul + ".png")}, {"data", "AAH/"}},
         {false, "forbidden path: " + in_home(".bashrc" + nul + ".png")}},
        {"fs.mkdir", {{"path", in_home("m" + nul + "x")}}, {false, "forbidden path: " + in_home("m" + nul + "x")}},
        {"fs.open", {{"path", in_home(".bashrc" + nul + ".png")}}, {false, "forbidden path: " + in_home(".bashrc" + nul + ".png")}},
    };
    for (const auto& [wire, args, expected] : cases)
        EXPECT_EQ(send(*fs_, wire, args), expected) << wire << " " << args.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 200);
    // None of the zero-byte paths may reach .bashrc or create the folder "m".
    EXPECT_EQ(file_text(home_ / ".bashrc"), "rc");
    EXPECT_FALSE(fs::exists(home_ / "m"));
}

// An overwrite replaces the target's name: a link planted there is replaced,
// not written through, and a file replaced keeps its permissions.
TEST_F(Plugins, WriteFileReplacesTheNameItself) {
    std::ofstream(home_ / ".bashrc") << "rc";
    fs::create_directories(home_ / "shared");
    // The link sits inside the scope but points at .bashrc, so a write through it would change
    // .bashrc.
    fs::create_symlink(home_ / ".bashrc", home_ / "shared" / "photo_Kelvadra.png");
    EXPECT_EQ(send(*fs_, "fs.write_file", {{"path", in_home("shared/photo_Kelvadra.png")}, {"data", "AAH/"}}),
              (Answer{true, "null"}));
    EXPECT_EQ(file_text(home_ / ".bashrc"), "rc");
    EXPECT_FALSE(fs::is_symlink(home_ / "shared" / "photo_Kelvadra.png"));
    // The link's name now holds a regular file with the written bytes.
    EXPECT_EQ(file_text(home_ / "shared" / "photo_Kelvadra.png"), std::string("\x00\x01\xff", 3));

    // Mode 0600 is set before the overwrite; the replacement file must carry it over.
    fs::permissions(home_ / "docs" / "a.bin", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(send(*fs_, "fs.write_file", {{"path", in_home("docs/a.bin")}, {"data", "eA=="}}), (Answer{true, "null"}));
    EXPECT_EQ(file_text(home_ / "docs" / "a.bin"), "x");
    EXPECT_EQ(fs::status(home_ / "docs" / "a.bin").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // docs held only a.bin, so a count of 1 shows no temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_ / "docs"), {}), 1);  // no temporary file left
}

// A disk that fills up during an overwrite: the old file stays whole. On a
// small tmpfs where the test may mount one, else under a file-size limit.
TEST_F(Plugins, FailedOverwriteLeavesTheOldFileWhole) {
    const fs::path full = home_ / "full";
    fs::create_directories(full);
    // Mounting needs privilege; when it fails, RLIMIT_FSIZE stands in for the full disk below.
    bool mounted = ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=1m") == 0;
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the test process.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // 614400 bytes of old content, so a full new copy cannot fit beside it on the 1 MiB tmpfs.
    const std::string old_bytes(600 * 1024, 'o');
    std::ofstream(full / "photo.png") << old_bytes;
    if (!mounted) {
        // A soft limit of 716800 bytes lets the 614400-byte old file stay but stops the new one;
        // the hard limit is kept so the saved limit can be restored.
        rlimit limit{700 * 1024, saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // 800 * 1024 / 3 is 273066 in integer arithmetic, times 4 gives 1092264 base64 characters,
    // which decode to 819198 bytes: over 716800, and too much beside 614400 bytes in 1 MiB.
    std::string data(800 * 1024 / 3 * 4, 'A');
    auto answer = send(*fs_, "fs.write_file", {{"path", (full / "photo.png").string()}, {"data", data}});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and handler are both restored before the first ASSERT, which could return early.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    // rfind at position 0 checks that the text starts with the prefix.
    EXPECT_EQ(answer->text.rfind("failed to write " + (full / "photo.png").string() + ": ", 0), 0u) << answer->text;
    if (mounted) {
        // Only on tmpfs is the cause known to be a full disk; under the size limit the error text
        // differs.
        EXPECT_NE(answer->text.find("No space left on device"), std::string::npos) << answer->text;
    }
    EXPECT_EQ(file_text(full / "photo.png"), old_bytes);
    // The temporary file written beside the target must be removed after the failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(full), {}), 1);  // the temporary file is gone
    if (mounted) {
        ::umount2(full.c_str(), MNT_DETACH);
    }
}

// Keeps swapping `path` with the link `link` (by way of `saved`) while it lives.
class Swapper {
public:
    // Each loop renames path to saved, the link into path's place, that back to link, and saved
    // back to path, so for a moment path names the link to outside.
    Swapper(fs::path path, fs::path link, fs::path saved)
        : thread_([this, path = std::move(path), link = std::move(link), saved = std::move(saved)] {
              while (!stop_) {
                  ::rename(path.c_str(), saved.c_str());
                  ::rename(link.c_str(), path.c_str());
                  ::rename(path.c_str(), link.c_str());
                  ::rename(saved.c_str(), path.c_str());
              }
          }) {}
    ~Swapper() {
        // stop_ is atomic so the loop sees it; join ensures no rename runs once the destructor
        // returns, while the test inspects the files.
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A page swaps a folder inside home for a link to outside while it sends
// file commands into that folder: nothing outside is ever read or written.
TEST_F(Plugins, SwappedLinkNeverLeadsOutside) {
    using nlohmann::json;
    // race/d is the swapped folder, race/link points outside, and race/saved holds d while the
    // link occupies its name.
    const fs::path outside = root_ / "outside", race = home_ / "race", folder = race / "d";
    fs::create_directories(outside);
    fs::create_directories(folder);
    std::ofstream(outside / "secret.png") << "SECRET";
    std::ofstream(outside / "only-outside.png") << "o";
    std::ofstream(folder / "secret.png") << "inside";
    fs::create_symlink(outside, race / "link");
    auto swapper = std::make_unique<Swapper>(folder, race / "link", race / "saved");
    std::map<std::string, int> escaped;
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        // Success with the outside file's content counts as an escape; the inside text or an error
        // is fine.
        if (auto a = send(*fs_, "fs.read_file", {{"path", (folder / "secret.png").string()}}); a->ok && a->text == R"("U0VDUkVU")")
            ++escaped["read_file"];
        // only-outside.png exists only outside, so "true" means the lookup followed the link.
        if (auto a = send(*fs_, "fs.exists", {{"path", (folder / "only-outside.png").string()}}); a->text == "true")
            ++escaped["exists"];
        // Failures during the swap are allowed; only files landing outside are counted,
        // afterwards.
        send(*fs_, "fs.write_file", {{"path", (folder / ("w" + n)).string()}, {"data", "AAH/"}});
        send(*fs_, "fs.mkdir", {{"path", (folder / ("m" + n) / "deeper").string()}, {"recursive", true}});
        auto opened = send(*fs_, "fs.open", {{"path", (folder / ("o" + n)).string()},
                                             {"options", {{"write", true}, {"create", true}}}});
        // Closing each handle keeps 400 rounds under the 256-handle bound, so fs.open goes on
        // being tried.
        if (opened && opened->ok) window_->resources()->close(static_cast<ResourceId>(std::stoul(opened->text)));
    }
    // The swapper is stopped before the outside folder is listed.
    swapper.reset();
    for (const auto& entry : fs::directory_iterator(outside)) {
        auto name = entry.path().filename().string();
        // Any other name outside came from a write, mkdir or open; its first letter, w, m or o,
        // tells which.
        if (name != "secret.png" && name != "only-outside.png") ++escaped["written: " + name.substr(0, 1)];
    }
    EXPECT_EQ(escaped, (std::map<std::string, int>{}));
}

// The file itself, not a folder on its path, swapped for a link to a file
// outside between the scope check and the open: nothing outside is read,
// written, or decoded.
TEST_F(Plugins, AFileSwappedForALinkIsNeverFollowed) {
    using nlohmann::json;
    // image.from_path also reads by path, so it joins the race.
    auto images = make_image_facility();
    images->init(*host_);
    // 3 x 2 pixels.
    const std::string png_base64 =
        "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAHUlEQVR4nGP4z8DwHwgbQBQDIxMzy6/ff/4yAHkAdbEJdDN60XsAAAAASUVORK5CYII=";
    const fs::path outside = root_ / "outside", race = home_ / "race", file = race / "f.png";
    fs::create_directories(outside);
    fs::create_directories(race);
    gsize size = 0;
    guchar* decoded = g_base64_decode(png_base64.c_str(), &size);
    const std::string png(reinterpret_cast<char*>(decoded), size);
    g_free(decoded);
    // The outside file holds a valid image, while the inside one holds text, so image.from_path
    // can only succeed by reading through the link.
    std::ofstream(outside / "secret.png", std::ios::binary) << png;
    std::ofstream(file) << "inside";
    fs::create_symlink(outside / "secret.png", race / "link");
    auto swapper = std::make_unique<Swapper>(file, race / "link", race / "saved");
    std::map<std::string, int> escaped;
    for (int i = 0; i < 1000; ++i) {
        if (auto a = send(*fs_, "fs.read_file", {{"path", file.string()}}); a->ok && a->text == json(png_base64).dump())
            ++escaped["read_file"];
        if (auto a = send(*images, "image.from_path", {{"path", file.string()}}); a->ok) ++escaped["image.from_path"];
        // Without create, the open must find an existing file; a write through a followed link
        // would change secret.png, which is checked after the loop.
        auto opened = send(*fs_, "fs.open", {{"path", file.string()}, {"options", {{"write", true}}}});
        if (opened && opened->ok) {
            const auto rid = static_cast<ResourceId>(std::stoul(opened->text));
            send(*fs_, "fs.write", {{"rid", rid}, {"data", "AAH/"}});
            window_->resources()->close(rid);
        }
    }
    swapper.reset();
    // Changed content outside means a write through an fs.open handle reached it.
    if (file_text(outside / "secret.png") != png) ++escaped["fs.open"];
    EXPECT_EQ(escaped, (std::map<std::string, int>{}));
}

// A handle on a file of the scope; writes go through it; resources.close
// frees it.
TEST_F(Plugins, OpenAndWriteThroughAHandle) {
    using nlohmann::json;
    auto resources = make_resources_facility();
    resources->init(*host_);
    // A link inside the scope, which open for writing must refuse below.
    fs::create_symlink(home_ / "docs" / "a.bin", home_ / "docs" / "link.bin");
    auto opened = send(*fs_, "fs.open", {{"path", in_home("docs/new.txt")}, {"options", {{"write", true}, {"create", true}}}});
    ASSERT_TRUE(opened && opened->ok) << *opened;
    const json rid = std::stoul(opened->text);
    // fs.write answers the number of bytes written, 3 then 2, and together they make "hello" as
    // checked next.
    EXPECT_EQ(send(*fs_, "fs.write", {{"rid", rid}, {"data", "aGVs"}}), (Answer{true, "3"}));
    EXPECT_EQ(send(*fs_, "fs.write", {{"rid", rid}, {"data", "bG8="}}), (Answer{true, "2"}));
    EXPECT_EQ(file_text(home_ / "docs" / "new.txt"), "hello");
    EXPECT_EQ(send(*resources, "resources.close", {{"rid", rid}}), (Answer{true, "null"}));
    // Once closed, the id finds nothing.
    EXPECT_EQ(send(*fs_, "fs.write", {{"rid", rid}, {"data", "bG8="}}), (Answer{false, "resource not found"}));

    auto reading = send(*fs_, "fs.open", {{"path", in_home("docs/a.bin")}});
    ASSERT_TRUE(reading && reading->ok) << *reading;
    const std::tuple<json, Answer> cases[] = {
        {{{"path", in_home("docs/new.txt")}, {"options", {{"append", true}}}}, {true, std::to_string(std::stoul(reading->text) + 1)}},
        {{{"rid", std::stoul(reading->text)}, {"data", "eA=="}}, {false, "failed to write: the file was not opened for writing"}},
        {{{"path", in_home("docs/link.bin")}, {"options", {{"write", true}}}},
         {false, "failed to open " + in_home("docs/link.bin") + ": a symbolic link, not followed here"}},
        {{{"path", in_home("docs")}}, {false, "failed to open " + in_home("docs") + ": Is a directory"}},
        {{{"path", in_home("docs/none.txt")}, {"options", {{"write", true}}}},
         {false, "failed to open " + in_home("docs/none.txt") + ": No such file or directory"}},
        {{{"path", in_home("docs/new.txt")}, {"options", {{"create", true}}}},
         {false, "invalid args `options` for command `fs.open`: create and truncate need write or append"}},
        {{{"path", in_home("docs/new.txt")}, {"options", 3}}, {false, "invalid args `options` for command `fs.open`: expected an object"}},
        {{{"path", "/etc/hostname"}, {"options", {{"write", true}}}}, {false, "forbidden path: /etc/hostname"}},
        {{{"rid", -1}, {"data", "eA=="}}, {false, "invalid args `rid` for command `fs.write`: invalid value: integer `-1`, expected u32"}},
        {{{"rid", 1u}, {"data", "e"}}, {false, "invalid args `data` for command `fs.write`: expected base64 text"}},
    };
    // Cases carrying a rid go to fs.write, the rest to fs.open.
    for (const auto& [args, expected] : cases)
        EXPECT_EQ(send(*fs_, args.contains("rid") ? "fs.write" : "fs.open", args), expected) << args;
}

// A page that opens files without closing them reaches a bound of its own;
// the other file commands go on, and a closed handle makes room again.
TEST_F(Plugins, OpenHandlesAreBoundedAndLeaveTheOtherCommandsWorking) {
    using nlohmann::json;
    auto resources = make_resources_facility();
    resources->init(*host_);
    const std::string file = in_home("docs/a.bin");
    std::vector<json> rids;
    // All 256 opens succeed; the bound is reached with no handle closed.
    for (int i = 0; i < 256; ++i) {
        auto opened = send(*fs_, "fs.open", {{"path", file}});
        ASSERT_TRUE(opened && opened->ok) << i << " " << *opened;
        rids.push_back(std::stoul(opened->text));
    }
    auto full = [](const std::string& path) {
        return "failed to open " + path + ": a page holds at most 256 files open at once; close one with resources.close first";
    };
    // At the bound, exists and read_file still answer; closing one handle lets exactly one more
    // open through, its id one past the last, so ids are not reused, and then the bound holds
    // again.
    const std::tuple<const char*, json, Answer> cases[] = {
        {"fs.open", {{"path", file}}, {false, full(file)}},
        {"fs.open", {{"path", in_home("docs/new.txt")}, {"options", {{"write", true}, {"create", true}}}},
         {false, full(in_home("docs/new.txt"))}},
        {"fs.exists", {{"path", file}}, {true, "true"}},
        {"fs.read_file", {{"path", file}}, {true, R"("AAH/")"}},
        {"resources.close", {{"rid", rids.back()}}, {true, "null"}},
        {"fs.open", {{"path", file}}, {true, std::to_string(rids.back().get<int>() + 1)}},
        {"fs.open", {{"path", file}}, {false, full(file)}},
    };
    for (const auto& [wire, args, expected] : cases)
        EXPECT_EQ(send(std::string(wire).starts_with("fs.") ? *fs_ : *resources, wire, args), expected) << wire << " " << args;
    // The refused open with create must not have made the file.
    EXPECT_FALSE(fs::exists(home_ / "docs" / "new.txt"));
}

// A page that is replaced (reloaded, or its web process ended) leaves its
// handles behind: they are closed, its ids reach nothing, and the page that
// follows has the whole bound of its own.
TEST_F(Plugins, AReplacedPageLeavesItsHandlesAndTheNextOneHasAllOfTheBound) {
    using nlohmann::json;
    auto resources = make_resources_facility();
    resources->init(*host_);
    const std::string file = in_home("docs/a.bin");
    // Counts this process's open descriptors by listing /proc/self/fd.
    auto open_fds = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto fds_before = open_fds();
    auto open_all = [&] {
        std::vector<json> rids;
        for (int i = 0; i < 256; ++i) {
            auto opened = send(*fs_, "fs.open", {{"path", file}});
            EXPECT_TRUE(opened && opened->ok) << i << " " << *opened;
            if (opened && opened->ok) rids.push_back(std::stoul(opened->text));
        }
        return rids;
    };
    const auto old_rids = open_all();
    ASSERT_EQ(old_rids.size(), 256u);
    // Replacing the page must close all 256 handles it held.
    window_->reload();
    // At most as many as before, since other descriptors may have closed meanwhile.
    EXPECT_LE(open_fds(), fds_before) << "the old page's files are closed";
    const std::tuple<const char*, json, Answer> cases[] = {
        {"fs.write", {{"rid", old_rids.front()}, {"data", "eA=="}}, {false, "resource not found"}},
        {"resources.close", {{"rid", old_rids.back()}}, {false, "resource not found"}},
    };
    for (const auto& [wire, args, expected] : cases)
        EXPECT_EQ(send(std::string(wire).starts_with("fs.") ? *fs_ : *resources, wire, args), expected) << wire << " " << args;
    // The new page gets the whole bound of 256 again.
    EXPECT_EQ(open_all().size(), 256u);
}

// "false" only where the system says nothing is there; a failure to look
// (here: no descriptor left to look with) is an error, not an absence.
TEST_F(Plugins, ExistsAnswersFalseOnlyWhenNothingIsThere) {
    const std::string file = in_home("docs/a.bin");
    struct rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    struct rlimit low = saved;
    // A soft limit of 64 means only a few dup calls exhaust the descriptors.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> spent;
    // dup(0) until it fails, leaving no descriptor free for the lookup.
    for (int fd; (fd = ::dup(0)) >= 0;) spent.push_back(fd);
    auto answer = send(*fs_, "fs.exists", {{"path", file}});
    for (int fd : spent) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // The failed check is an error naming the path, not an answer of false.
    EXPECT_EQ(answer, (Answer{false, "failed to check " + file + ": Too many open files"}));
    // With descriptors free again, the same path answers true.
    EXPECT_EQ(send(*fs_, "fs.exists", {{"path", file}}), (Answer{true, "true"}));
}

TEST_F(Plugins, DroppedFilesGrowTheScope) {
    fs::create_directories(root_ / "away");
    std::ofstream(root_ / "away" / "d.png") << "d";
    std::ofstream(root_ / "away" / "e.png") << "e";
    const std::string dropped = (root_ / "away" / "d.png").string();
    // root_/away lies outside the home scope.
    EXPECT_EQ(send(*fs_, "fs.exists", {{"path", dropped}}), (Answer{false, "forbidden path: " + dropped}));
    host_->dropped({root_ / "away" / "d.png"});
    EXPECT_EQ(send(*fs_, "fs.exists", {{"path", dropped}}), (Answer{true, "true"}));
    // Only the dropped file joins the scope; its sibling stays forbidden.
    EXPECT_FALSE(send(*fs_, "fs.exists", {{"path", (root_ / "away" / "e.png").string()}})->ok);
}

TEST_F(Plugins, EventListenersBelongToTheWindow) {
    // FakeWindow numbers listeners by count, so the first is 1.
    EXPECT_EQ(send(*events_, "event.listen", {{"event", "drag-drop"}}), (Answer{true, "1"}));
    EXPECT_EQ(send(*events_, "event.unlisten", {{"event", "drag-drop"}, {"id", 1}}), (Answer{true, "null"}));
    // An id given as a string is refused.
    EXPECT_FALSE(send(*events_, "event.unlisten", {{"event", "drag-drop"}, {"id", "1"}})->ok);
    EXPECT_EQ(send(*events_, "event.listen", {{"event", "a.b"}}),
              (Answer{false, "invalid args `event` for command `event.listen`: an event name has only letters, digits, "
                             "`-`, `/`, `:` and `_`"}));
    EXPECT_EQ(send(*events_, "event.listen", {{"event", "x"}, {"handler", 3}}),
              (Answer{false, "invalid args `handler` for command `event.listen`: expected a channel"}));
    // Only the valid listen reached the window; the refused ones recorded nothing.
    EXPECT_EQ(window_->listened, std::vector<std::string>{"drag-drop"});
    EXPECT_EQ(window_->removed, std::vector<int>{1});
}

TEST_F(Plugins, EventsGoToAllWindowsOrToTheTarget) {
    auto other = std::make_shared<FakeWindow>("other");
    host_->open_windows = {window_, other};
    // init runs after the host's window list is filled.
    events_->init(*host_);
    using nlohmann::json;
    EXPECT_EQ(send(*events_, "event.emit", {{"event", "ping"}, {"payload", {1, 2}}}), (Answer{true, "null"}));
    EXPECT_EQ(send(*events_, "event.emit_to", {{"target", "other"}, {"event", "only"}}), (Answer{true, "null"}));
    EXPECT_EQ(send(*events_, "event.emit_to", {{"target", {{"label", "main"}}}, {"event", "mine"}}), (Answer{true, "null"}));
    // An unknown target still answers null and reaches no window, as the emitted lists show.
    EXPECT_EQ(send(*events_, "event.emit_to", {{"target", "nobody"}, {"event", "lost"}}), (Answer{true, "null"}));
    EXPECT_EQ(send(*events_, "event.emit_to", {{"event", "lost"}}),
              (Answer{false, "invalid args `target` for command `event.emit_to`: command event.emit_to missing required key target"}));
    const json ping = {{"event", "ping"}, {"payload", {1, 2}}};
    // emit reached both windows, emit_to only the named one, by string or by label object; a
    // missing payload arrives as null.
    EXPECT_EQ(window_->emitted, (std::vector<json>{ping, {{"event", "mine"}, {"payload", nullptr}}}));
    EXPECT_EQ(other->emitted, (std::vector<json>{ping, {{"event", "only"}, {"payload", nullptr}}}));
}

TEST_F(Plugins, ChannelMessagesAreNumberedInSendOrder) {
    using nlohmann::json;
    // An object carrying __kelvadraChannel 4 becomes a Channel handed to add_listener.
    EXPECT_EQ(send(*events_, "event.listen", {{"event", "tick"}, {"handler", json::object({{"__kelvadraChannel", 4}})}}),
              (Answer{true, "1"}));
    ASSERT_EQ(window_->handlers.size(), 1u);
    auto channel = window_->handlers.front();
    ASSERT_TRUE(channel);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(channel->send(i * 10));
    // Page 7 is what FakeWindow reports with no reload; index counts from 0 in send order.
    EXPECT_EQ(window_->posted, (std::vector<json>{{{"page", 7}, {"channel", 4}, {"index", 0}, {"message", 0}},
                                                  {{"page", 7}, {"channel", 4}, {"index", 1}, {"message", 10}},
                                                  {{"page", 7}, {"channel", 4}, {"index", 2}, {"message", 20}}}));
    window_.reset();
    // After the fixture's pointer to the window is dropped, send must report false.
    EXPECT_FALSE(channel->send(30)) << "the window is gone";
}

TEST_F(Plugins, AppCommandsAnswerFromTheConfiguration) {
    auto app = make_app_facility();
    app->init(*host_);
    using nlohmann::json;
    const std::tuple<const char*, json, Answer> cases[] = {
        {"app.name", json::object(), {true, R"("Kelvadra")"}},
        {"app.version", json::object(), {true, R"("0.1.0")"}},
        {"app.identifier", json::object(), {true, R"("com.example.kelvadra")"}},
        {"app.framework_version", json::object(), {true, json(framework_version).dump()}},
        {"app.bundle_type", json::object(), {true, "null"}},
        {"app.add_listener", {{"event", "resumed"}}, {true, "1"}},
        {"app.remove_listener", {{"event", "resumed"}, {"id", 1}}, {true, "null"}},
        {"app.remove_listener", {{"event", "resumed"}}, {false, "invalid args `id` for command `app.remove_listener`: expected a listener number"}},
    };
    for (const auto& [wire, args, expected] : cases) EXPECT_EQ(send(*app, wire, args), expected) << wire << " " << args;
    // The app listener is registered as "app.resumed", so it cannot match a page event named
    // "resumed".
    EXPECT_EQ(window_->listened, std::vector<std::string>{"app.resumed"}) << "apart from page events";
}

// The destructor raises the flag, so a test sees when the last owner let go.
struct Held final : Resource {
    explicit Held(bool& freed) : freed(freed) {}
    ~Held() override { freed = true; }
    bool& freed;
};

TEST_F(Plugins, ResourcesCloseFreesWhatAnIdHolds) {
    auto resources = make_resources_facility();
    resources->init(*host_);
    bool freed = false;
    // add returns an optional id; CurrentPageTest shows it empty once the table is closed.
    auto rid = window_->resources()->add(std::make_shared<Held>(freed)).value();
    EXPECT_FALSE(freed);
    EXPECT_EQ(send(*resources, "resources.close", {{"rid", rid}}), (Answer{true, "null"}));
    EXPECT_TRUE(freed);
    // A second close of the same id fails.
    EXPECT_EQ(send(*resources, "resources.close", {{"rid", rid}}), (Answer{false, "resource not found"}));
    // A negative number is not a resource id.
    EXPECT_EQ(send(*resources, "resources.close", {{"rid", -1}}),
              (Answer{false, "invalid args `rid` for command `resources.close`: expected a resource id"}));
    EXPECT_EQ(send(*resources, "resources.other", nlohmann::json::object()), std::nullopt);
}

// Work that ends after its page was replaced finds the page's table closed:
// what it made is freed at once and never lands in the next page's table.
TEST(CurrentPageTest, AReplacedPageFreesWhatItHeldAndTakesNothingMore) {
    CurrentPage page;
    bool held_freed = false, late_freed = false;
    const auto first = page.generation();
    auto old_table = page.resources();
    const auto held = old_table->add(std::make_shared<Held>(held_freed)).value();
    // replace returns the new generation; the old one stops being current.
    const auto next = page.replace();
    EXPECT_NE(next, first);
    EXPECT_TRUE(page.is_current(next));
    EXPECT_FALSE(page.is_current(first));
    EXPECT_TRUE(held_freed);
    // The old table is emptied, and its held object freed.
    EXPECT_EQ(old_table->get<Held>(held), nullptr);
    // Adding to the closed table refuses, and the object is dropped at once, so late_freed turns
    // true.
    EXPECT_EQ(old_table->add(std::make_shared<Held>(late_freed)), std::nullopt);
    EXPECT_TRUE(late_freed);
    // The new table does not carry over the old ids.
    EXPECT_EQ(page.resources()->get<Held>(held), nullptr);
    // Each page's budgets start full.
    EXPECT_EQ(old_table->budget("b", 10).take(10).has_value(), true);
    // Taking all 10 from each table shows the new table's budget "b" is not shared with the old
    // one.
    EXPECT_EQ(page.resources()->budget("b", 10).take(10).has_value(), true);
}

}  // namespace
}  // namespace kelvadra::shell
