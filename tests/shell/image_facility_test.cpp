/*
 * Tests the image facility through the same calls a page makes. Images are made from raw RGBA
 * pixels, from encoded bytes, or from a file that the host's scope allows, and each is held as a
 * resource of the window and named by a resource id. The resources facility closes them. All
 * images a page holds share one budget of pixel bytes, and a size is judged from the header before
 * any pixels are decoded. Helpers encode test images with GdkPixbuf or build PNGs by hand, so that
 * a small file can declare a very large image.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plugin_fakes.h"
#include "shell/facilities/facilities.h"
#include "shell/facilities/image.h"

namespace kelvadra::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 3 x 2 pixels: red, half-transparent green, transparent blue; then three
// more, so that rows, columns and alpha all show.
constexpr const char* rgba_png =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAYAAACddGYaAAAAHUlEQVR4nGP4z8DwHwgbQBQDIxMzy6/ff/4yAHkAdbEJdDN60XsAAAAASUVORK5CYII=";
// Base64 of the RGBA bytes expected back from image.rgba for rgba_png, row by row.
constexpr const char* rgba_png_pixels = "/wAA/wD/AIAAAP8AAQIDBPr7/P0AAAD/";
// 3 x 2 pixels without alpha: they come out opaque.
constexpr const char* rgb_png =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAHElEQVR4nGPgEpHTMLJxC4hiYGRkZGJiYmZmBgAYYgHVaZ+dLwAAAABJRU5ErkJggg==";
// Expected pixels for rgb_png, with the alpha byte of every pixel filled in as opaque.
constexpr const char* rgb_png_pixels = "ChQe/ygyPP9GUFr/AQEB/wICAv8DAwP/";
// A PNG header that claims 100000 x 100000 pixels.
constexpr const char* huge_png = "iVBORw0KGgoAAAANSUhEUgABhqAAAYagCAYAAACoUgvIAAAAC0lEQVR4nGNggAEAAAoAAX+AdF4=";

// g_base64_encode returns memory owned by the caller, so it is copied into a std::string and freed
// with g_free.
std::string base64(const std::string& bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = text;
    g_free(text);
    return out;
}

std::string unbase64(const char* text) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(text, &size);
    // The size is passed explicitly, because decoded bytes may contain NULs.
    std::string out(reinterpret_cast<char*>(bytes), size);
    g_free(bytes);
    return out;
}

// An image of noise (which does not compress) in the format.
std::string encoded(const char* format, int width, int height) {
    // A pixbuf without alpha, 8 bits per channel.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    std::uint32_t noise = 12345;
    // A linear congruential step that keeps its top byte, filling rowstride * height bytes, row
    // padding included, so every run makes the same bytes.
    for (int i = 0; i < gdk_pixbuf_get_rowstride(pixbuf) * height; ++i) pixels[i] = (noise = noise * 1103515245 + 12345) >> 24;
    gchar* buffer = nullptr;
    gsize size = 0;
    // The format name is one of GdkPixbuf's savers, such as "png" or "jpeg". The buffer it returns
    // is freed with g_free after being copied.
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr);
    std::string out(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

// The CRC-32 that every PNG chunk ends with, taken over the chunk's type and body. The bitwise
// form needs no table: each of the 8 steps shifts right and XORs in the polynomial when the low
// bit is set.
std::uint32_t crc32_of(const std::string& bytes) {
    std::uint32_t crc = 0xffffffff;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores its lengths, sizes and CRCs big-endian.
std::string big_endian(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A grey PNG of black pixels: a small file that decodes into a great many.
std::string black_png(std::uint32_t width, std::uint32_t height) {
    // Compression level 1 is enough: rows of zeros shrink to almost nothing at any level.
    GZlibCompressor* zlib = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 1);
    // Filter type 0 followed by zero-valued grey pixels; for 16000 x 16000 that is 256,016,000
    // bytes before compression.
    const std::string row(width + 1, '\0');  // filter byte, then the pixels
    std::string data;
    std::vector<char> out(1 << 16);
    // Feeds input through the compressor into the reused 64 KiB buffer and appends whatever comes
    // out. With ordinary input it returns once the input is used up. With INPUT_AT_END it keeps
    // going until the stream reports FINISHED, so the last compressed bytes are flushed.
    auto feed = [&](const char* in, gsize size, GConverterFlags flags) {
        for (;;) {
            gsize read = 0, written = 0;
            auto result = g_converter_convert(G_CONVERTER(zlib), in, size, out.data(), out.size(), flags, &read,
                                              &written, nullptr);
            data.append(out.data(), written);
            in += read;
            size -= read;
            if (result == G_CONVERTER_FINISHED || result == G_CONVERTER_ERROR) return;
            if (size == 0 && !(flags & G_CONVERTER_INPUT_AT_END)) return;
        }
    };
    for (std::uint32_t y = 0; y < height; ++y) feed(row.data(), row.size(), G_CONVERTER_NO_FLAGS);
    // Ends the zlib stream; without it the IDAT data would be cut short.
    feed(nullptr, 0, G_CONVERTER_INPUT_AT_END);
    g_object_unref(zlib);
    auto chunk = [](const std::string& type, const std::string& body) {
        return big_endian(std::uint32_t(body.size())) + type + body + big_endian(crc32_of(type + body));
    };
    // The PNG signature, then IHDR (width, height, bit depth 8, greyscale, no interlace), one IDAT
    // holding the whole zlib stream, and an empty IEND.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", big_endian(width) + big_endian(height) + std::string("\x08\x00\x00\x00\x00", 5)) +
           chunk("IDAT", data) + chunk("IEND", "");
}

// The peak resident size of this process; on Linux ru_maxrss is in kibibytes. It never falls, so
// only a new peak shows as a rise.
std::uint64_t peak_memory_kib() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::uint64_t(usage.ru_maxrss);
}

class Images : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvadra-images-XXXXXX";
        root_ = ::mkdtemp(pattern);
        home_ = root_ / "home";
        fs::create_directories(home_ / "pics");
        // The host is built on home_, which sets the scope image.from_path is judged against; both
        // plugins are then initialised with it.
        host_ = std::make_unique<FakeHost>(home_);
        images_->init(*host_);
        resources_->init(*host_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Routes resources.* to the resources facility and every other command to the image facility,
    // always on the one fake window, whose resources both share.
    Answer send(const std::string& wire, json args) {
        auto& plugin = wire.starts_with("resources.") ? *resources_ : *images_;
        return send_call(plugin, wire, std::move(args), window_).value();
    }
    // The rid of a new image, or -1 with the error reported.
    json made(const std::string& wire, json args) {
        auto answer = send(wire, std::move(args));
        EXPECT_TRUE(answer.ok) << wire << ": " << answer.text;
        return answer.ok ? json::parse(answer.text) : json(-1);
    }
    void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    fs::path root_, home_;
    std::unique_ptr<FakeHost> host_;
    // The facility made without an argument has the default budget; the budget tests below make
    // their own with a small one.
    std::unique_ptr<Plugin> images_ = make_image_facility();
    std::unique_ptr<Plugin> resources_ = make_resources_facility();
    std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
};

TEST_F(Images, MadeFromPixelsAndEncodedBytesReadBackTheirSizeAndPixels) {
    write(home_ / "pics" / "a.png", unbase64(rgba_png));
    fs::create_symlink(home_ / "pics" / "a.png", home_ / "link.png");
    const std::tuple<const char*, json, json, const char*> cases[] = {
        {"image.new", {{"rgba", rgba_png_pixels}, {"width", 3}, {"height", 2}}, {{"width", 3}, {"height", 2}}, rgba_png_pixels},
        {"image.new", {{"rgba", rgba_png_pixels}, {"width", 2}, {"height", 3}}, {{"width", 2}, {"height", 3}}, rgba_png_pixels},
        {"image.from_bytes", {{"bytes", rgba_png}}, {{"width", 3}, {"height", 2}}, rgba_png_pixels},
        {"image.from_bytes", {{"bytes", rgb_png}}, {{"width", 3}, {"height", 2}}, rgb_png_pixels},
        {"image.from_path", {{"path", (home_ / "pics" / "a.png").string()}}, {{"width", 3}, {"height", 2}}, rgba_png_pixels},
        {"image.from_path", {{"path", (home_ / "link.png").string()}}, {{"width", 3}, {"height", 2}}, rgba_png_pixels},
    };
    for (const auto& [wire, args, size, pixels] : cases) {
        json rid = made(wire, args);
        // Answers carry JSON text; nlohmann::json orders object keys, so the size reads
        // {"height":...,"width":...}.
        EXPECT_EQ(send("image.size", {{"rid", rid}}), (Answer{true, size.dump()})) << wire;
        EXPECT_EQ(send("image.rgba", {{"rid", rid}}), (Answer{true, json(pixels).dump()})) << wire;
    }
    // JPEG is lossy, so only the size of this image is compared, not its pixels.
    json jpeg = made("image.from_bytes", {{"bytes", base64(encoded("jpeg", 40, 30))}});
    EXPECT_EQ(send("image.size", {{"rid", jpeg}}), (Answer{true, R"({"height":30,"width":40})"}));
}

TEST_F(Images, BadArgumentsAndBadBytesAreRefusedWithAReason) {
    const std::string outside = (root_ / "a.png").string();
    write(outside, unbase64(rgba_png));
    const std::string in_home = (home_ / "pics").string();
    const std::tuple<const char*, json, Answer> cases[] = {
        {"image.new", {{"rgba", rgba_png_pixels}, {"width", 3}, {"height", 3}},
         {false, "an RGBA image of 3 x 3 pixels needs 36 bytes, not 24"}},
        {"image.new", {{"rgba", ""}, {"width", 0}, {"height", 2}}, {false, "an image needs at least one pixel, not 0 x 2"}},
        {"image.new", {{"rgba", "AAAA"}, {"width", 100000}, {"height", 100000}},
         {false, "the image of 100000 x 100000 pixels is too large"}},
        {"image.new", {{"rgba", rgba_png_pixels}, {"width", 3}},
         {false, "invalid args `height` for command `image.new`: command image.new missing required key height"}},
        {"image.new", {{"rgba", rgba_png_pixels}, {"width", -3}, {"height", 2}},
         {false, "invalid args `width` for command `image.new`: invalid value: integer `-3`, expected u32"}},
        {"image.new", {{"rgba", rgba_png_pixels}, {"width", "3"}, {"height", 2}},
         {false, "invalid args `width` for command `image.new`: invalid type: string \"3\", expected u32"}},
        {"image.new", {{"rgba", "%%%%"}, {"width", 1}, {"height", 1}},
         {false, "invalid args `rgba` for command `image.new`: expected base64 text"}},
        {"image.from_bytes", {{"bytes", ""}}, {false, "cannot decode the image: no bytes"}},
        {"image.from_bytes", {{"bytes", huge_png}}, {false, "cannot decode the image: the image of 100000 x 100000 pixels is too large"}},
        {"image.from_bytes", {{"bytes", json::array({1, 2})}},
         {false, "invalid args `bytes` for command `image.from_bytes`: invalid type: sequence, expected a string"}},
        {"image.from_path", {{"path", outside}}, {false, "forbidden path: " + outside}},
        {"image.from_path", {{"path", in_home}}, {false, "not a regular file: " + in_home}},
        {"image.from_path", {{"path", in_home + "/none.png"}},
         {false, "failed to read " + in_home + "/none.png: No such file or directory"}},
        {"image.size", {{"rid", 999}}, {false, "no image has the resource id 999"}},
        {"image.rgba", json::object(), {false, "invalid args `rid` for command `image.rgba`: command image.rgba missing required key rid"}},
    };
    // Each answer must match exactly, the ok flag and the whole text, so a change in wording fails
    // here.
    for (const auto& [wire, args, expected] : cases) EXPECT_EQ(send(wire, args), expected) << wire << " " << args;
    // Bytes that are no image give the loader's reason; half an image is refused too.
    auto garbage = send("image.from_bytes", {{"bytes", base64("not an image at all")}});
    EXPECT_FALSE(garbage.ok);
    EXPECT_TRUE(garbage.text.starts_with("cannot decode the image: ")) << garbage.text;
    // Each format first loads whole, so a failure of the half can only come from the cut.
    for (const char* format : {"png", "jpeg"}) {
        std::string whole = encoded(format, 64, 64);
        EXPECT_TRUE(send("image.from_bytes", {{"bytes", base64(whole)}}).ok) << format;
        EXPECT_EQ(send("image.from_bytes", {{"bytes", base64(whole.substr(0, whole.size() / 2))}}),
                  (Answer{false, "cannot decode the image: the data ends before the image does"}))
            << format;
    }
}

// An image too large to hold is refused from the size its header declares,
// before a loader takes memory for its pixels or decodes them.
TEST_F(Images, ASizeRefusedFromTheHeaderCostsNoPixelMemory) {
    // The small image goes first. The peak only ever rises, so the large case measures just the
    // rise that refusing it causes.
    const std::pair<std::string, std::string> cases[] = {
        {black_png(8, 8), ""},
        {black_png(16000, 16000), "cannot decode the image: the image of 16000 x 16000 pixels is too large"},
    };
    for (const auto& [png, error] : cases) {
        const std::uint64_t before = peak_memory_kib();
        auto answer = send("image.from_bytes", {{"bytes", base64(png)}});
        // A rise under 128 MiB shows the refusal came from the header, before the image's rows
        // were inflated or its pixels allocated.
        const std::uint64_t rise_mib = (peak_memory_kib() - before) / 1024;
        if (error.empty()) {
            EXPECT_TRUE(answer.ok) << answer.text;
            continue;
        }
        EXPECT_EQ(answer, (Answer{false, error})) << png.size();
        EXPECT_LT(rise_mib, 128u) << "the peak rose by " << rise_mib << " MiB for " << png.size() << " bytes";
    }
}

// The images a page holds share one budget of pixel memory; closing one
// makes room again.
TEST_F(Images, HeldImagesShareABudgetThatClosingFrees) {
    // This facility has its own budget but the fixture's host and window, so its images are held
    // beside the fixture's in the one resource table.
    auto images = make_image_facility(1024);  // four images of 8 x 8
    images->init(*host_);
    auto call = [&](const std::string& wire, json args) {
        return send_call(wire.starts_with("resources.") ? *resources_ : *images, wire, std::move(args), window_).value();
    };
    // 8 x 8 x 4 = 256 bytes, so four images fill the 1024-byte budget exactly.
    const std::string pixels = base64(std::string(8 * 8 * 4, '\x7f'));
    const json eight = {{"rgba", pixels}, {"width", 8}, {"height", 8}};
    const auto full = [](const char* size) {
        return Answer{false, std::string("images may hold at most 1024 bytes of pixels together; no room is left for one of ") +
                                 size + " pixels: close some with resources.close first"};
    };
    std::vector<json> held;
    for (int i = 0; i < 4; ++i) held.push_back(json::parse(call("image.new", eight).text));
    write(home_ / "pics" / "a.png", unbase64(rgba_png));
    // When the budget is full even 3 x 2 (24 bytes) is refused, from pixels, bytes or a file
    // alike. Closing held[0] frees 256 bytes; the 3 x 2 image takes 24, which leaves 232, too few
    // for another 256. Closing held[1] leaves 488, enough for one more. Resource ids follow one
    // another, so the new ones are held[3] + 1 and + 2.
    const std::tuple<const char*, json, Answer> cases[] = {
        {"image.new", eight, full("8 x 8")},
        {"image.from_bytes", {{"bytes", rgba_png}}, full("3 x 2")},
        {"image.from_path", {{"path", (home_ / "pics" / "a.png").string()}}, full("3 x 2")},
        {"resources.close", {{"rid", held[0]}}, {true, "null"}},
        {"image.from_bytes", {{"bytes", rgba_png}}, {true, std::to_string(held[3].get<int>() + 1)}},
        {"image.new", eight, full("8 x 8")},
        {"resources.close", {{"rid", held[1]}}, {true, "null"}},
        {"image.new", eight, {true, std::to_string(held[3].get<int>() + 2)}},
    };
    for (const auto& [wire, args, expected] : cases) EXPECT_EQ(call(wire, args), expected) << wire;
}

// The budget is judged from the size the header declares, before any
// pixel memory is taken: data that would fail to decode gets the budget's
// refusal, not a decoder's error, while there is no room; and the images of
// a replaced page leave the whole budget to the next.
TEST_F(Images, TheBudgetIsJudgedFromTheHeaderAndEachPageHasAllOfIt) {
    auto images = make_image_facility(1024);  // four images of 8 x 8
    images->init(*host_);
    auto call = [&](const std::string& wire, json args) {
        return send_call(wire.starts_with("resources.") ? *resources_ : *images, wire, std::move(args), window_).value();
    };
    // A header of 16 x 16 pixels (1 KiB, within any one image's limit), then
    // pixel data that no decoder reads.
    std::string broken = black_png(16, 16);
    // The offset just past the chunk type "IDAT", where the zlib data begins.
    const auto data = broken.find("IDAT") + 4;
    // Overwriting the start of the compressed data keeps the 16 x 16 header readable while leaving
    // nothing a decoder can read.
    broken.replace(data, 8, std::string(8, '\xff'));
    write(home_ / "pics" / "broken.png", broken);
    const std::string pixels = base64(std::string(8 * 8 * 4, '\x7f'));
    const json eight = {{"rgba", pixels}, {"width", 8}, {"height", 8}};
    const Answer no_room{false, "images may hold at most 1024 bytes of pixels together; no room is left for one of "
                                "16 x 16 pixels: close some with resources.close first"};
    // With 256 bytes held, 768 remain, less than the 1024 that the 16 x 16 header declares, so the
    // broken data gets the budget's refusal below.
    const json first = json::parse(call("image.new", eight).text);
    const std::tuple<const char*, json, Answer> held_one[] = {
        {"image.from_bytes", {{"bytes", base64(broken)}}, no_room},
        {"image.from_path", {{"path", (home_ / "pics" / "broken.png").string()}}, no_room},
    };
    for (const auto& [wire, args, expected] : held_one) EXPECT_EQ(call(wire, args), expected) << wire;
    // Three more images of 256 bytes fill the budget exactly.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(call("image.new", eight).ok);

    // A reload stands for a replaced page: its resources are dropped and their pixel bytes given
    // back.
    window_->reload();
    const std::tuple<const char*, json, Answer> reloaded[] = {
        {"image.size", {{"rid", first}}, {false, "no image has the resource id " + first.dump()}},
        {"resources.close", {{"rid", first}}, {false, "resource not found"}},
        // With the budget whole again, the same data reaches the decoder.
        {"image.from_bytes", {{"bytes", base64(broken)}}, {false, ""}},
    };
    for (const auto& [wire, args, expected] : reloaded) {
        auto answer = call(wire, args);
        EXPECT_EQ(answer.ok, expected.ok) << wire;
        if (expected.text.empty()) EXPECT_TRUE(answer.text.starts_with("cannot decode the image: ")) << answer.text;
        else EXPECT_EQ(answer, expected) << wire;
    }
    // The failed decode above took nothing from the budget, so four images of 8 x 8 fit again and
    // a fifth does not.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(call("image.new", eight).ok) << i;
    EXPECT_EQ(call("image.new", eight).text.starts_with("images may hold at most 1024 bytes"), true);
}

TEST_F(Images, AFolderOnTheJudgedPathThatBecameALinkIsNotFollowed) {
    // What a swap after the scope check leaves: the judged path runs through
    // a folder that is now a link to a folder outside.
    fs::create_directories(root_ / "outside");
    write(root_ / "outside" / "a.png", unbase64(rgba_png));
    fs::create_symlink(root_ / "outside", home_ / "swapped");
    // read_image_file is called directly, without a scope check; the second argument is the name
    // its messages use.
    auto read = read_image_file(home_ / "swapped" / "a.png", "a.png");
    ASSERT_FALSE(read.has_value());
    // ELOOP means the read would not go through a link on the path, so the file outside is never
    // opened.
    EXPECT_EQ(read.error(), "failed to read a.png: Too many levels of symbolic links");
}

TEST_F(Images, AFifoInTheScopeIsRefusedWithoutWaitingForAWriter) {
    const fs::path fifo = home_ / "pics" / "pipe.png";
    // A plain open of a FIFO for reading waits for a writer, so this test would hang rather than
    // fail if the file were opened before its type was checked.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(send("image.from_path", {{"path", fifo.string()}}), (Answer{false, "not a regular file: " + fifo.string()}));
}

TEST_F(Images, ClosingTheResourceFreesTheImage) {
    json rid = made("image.new", {{"rgba", "AAAAAA=="}, {"width", 1}, {"height", 1}});
    EXPECT_TRUE(send("image.size", {{"rid", rid}}).ok);
    // Closing answers with JSON null.
    EXPECT_EQ(send("resources.close", {{"rid", rid}}), (Answer{true, "null"}));
    EXPECT_EQ(send("image.size", {{"rid", rid}}), (Answer{false, "no image has the resource id " + rid.dump()}));
    // image.resize is not a command of the facility, so the call does not come back with an
    // answer.
    EXPECT_FALSE(send_call(*images_, "image.resize", {{"rid", rid}}, window_));
}

}  // namespace
}  // namespace kelvadra::shell
