/*
 * Implements the shared test helpers. Temporary folders and environment overrides undo themselves
 * in their destructors. Alongside them are byte-level file reading and writing, sorted folder
 * listings, and CompressItem construction with defaults. The libvips helpers write a synthetic
 * photo-like image and read stored pixels back; they call ensure_vips first and turn every libvips
 * failure into a std::runtime_error carrying vips_error_buffer.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <vips/vips.h>

#include "commands/compress/vips_session.h"

namespace kelvadra::commands::testing {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern lives in a mutable std::string
    // and its edited text becomes the path.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvadra-compress-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Owner permissions are added back first so remove_all can enter and delete folders a test
    // made unreadable or read-only. Errors are swallowed so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The previous value is saved before it is overwritten so the destructor can put it back. A
    // variable that was unset before is unset again.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

// Fixtures are found under the compile-time folder KELVADRA_COMPRESS_FIXTURES.
std::string fixture(const std::string& name) { return std::string(KELVADRA_COMPRESS_FIXTURES) + "/" + name; }

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    // A missing or unreadable file yields an empty vector rather than an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Opening truncates any existing file, so an empty vector leaves an empty file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Sorted so tests can compare listings regardless of directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
}

CompressItem item(std::string input, std::string format, std::uint8_t quality, std::optional<std::uint32_t> width,
                  std::optional<std::uint32_t> height, bool keep_aspect) {
    CompressItem it;
    it.input = std::move(input);
    it.format = std::move(format);
    it.quality = quality;
    it.width = width;
    it.height = height;
    it.keep_aspect = keep_aspect;
    return it;
}

namespace {
void check(int failed) {
    if (failed != 0) throw std::runtime_error(vips_error_buffer());
}
}  // namespace

void write_test_image(const std::string& path, int width, int height, int bands) {
    if (!ensure_vips()) throw std::runtime_error("libvips did not start");
    VipsImage* xyz = nullptr;
    // vips_xyz gives a two-band image holding each pixel's x and y coordinates.
    check(vips_xyz(&xyz, width, height, nullptr));
    VipsImagePtr coords(xyz);
    // Smooth ramps plus a sine pattern: compresses like a photo, not like flat colour.
    VipsImage* x = nullptr;
    VipsImage* y = nullptr;
    check(vips_extract_band(coords.get(), &x, 0, nullptr));
    VipsImagePtr xs(x);
    check(vips_extract_band(coords.get(), &y, 1, nullptr));
    VipsImagePtr ys(y);
    VipsImage* wave = nullptr;
    // x times 7 feeds vips_sin, so blue (100·sin+128 below) swings between 28 and 228 across the
    // image.
    check(vips_linear1(xs.get(), &wave, 7.0, 0.0, nullptr));
    VipsImagePtr waves(wave);
    VipsImage* sine = nullptr;
    check(vips_sin(waves.get(), &sine, nullptr));
    VipsImagePtr sines(sine);
    VipsImage* r = nullptr;
    VipsImage* g = nullptr;
    VipsImage* b = nullptr;
    // Red rises from 0 at the left edge by 255/width per pixel, and green rises the same way from
    // the top.
    check(vips_linear1(xs.get(), &r, 255.0 / width, 0.0, nullptr));
    VipsImagePtr rs(r);
    check(vips_linear1(ys.get(), &g, 255.0 / height, 0.0, nullptr));
    VipsImagePtr gs(g);
    check(vips_linear1(sines.get(), &b, 100.0, 128.0, nullptr));
    VipsImagePtr bs(b);
    // These raw pointers stay owned by their VipsImagePtr holders, which outlive the join.
    std::vector<VipsImage*> planes{r, g, b};
    // A fourth band reuses the green ramp as alpha, so transparency varies smoothly from top to
    // bottom.
    if (bands == 4) planes.push_back(g);
    VipsImage* joined = nullptr;
    check(vips_bandjoin(planes.data(), &joined, static_cast<int>(planes.size()), nullptr));
    VipsImagePtr all(joined);
    VipsImage* bytes = nullptr;
    // Casting to 8-bit and tagging sRGB makes the file save as an ordinary 8-bit RGB or RGBA
    // image.
    check(vips_cast(all.get(), &bytes, VIPS_FORMAT_UCHAR, nullptr));
    VipsImagePtr out(bytes);
    VipsImage* tagged = nullptr;
    check(vips_copy(out.get(), &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr));
    VipsImagePtr final_image(tagged);
    check(vips_image_write_to_file(final_image.get(), path.c_str(), nullptr));
}

Pixels read_pixels(const std::string& path) {
    if (!ensure_vips()) throw std::runtime_error("libvips did not start");
    VipsImage* raw = vips_image_new_from_file(path.c_str(), nullptr);
    if (raw == nullptr) throw std::runtime_error(vips_error_buffer());
    VipsImagePtr image(raw);
    std::size_t size = 0;
    // The whole image comes back packed and band-interleaved in a glib-allocated buffer, so it is
    // copied into data and then released with g_free.
    void* memory = vips_image_write_to_memory(image.get(), &size);
    if (memory == nullptr) throw std::runtime_error(vips_error_buffer());
    // Only the size and band count come from the header; the copied bytes are treated as 8-bit
    // samples.
    Pixels pixels{image->Xsize, image->Ysize, image->Bands, {}};
    pixels.data.assign(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    g_free(memory);
    return pixels;
}

}  // namespace kelvadra::commands::testing
