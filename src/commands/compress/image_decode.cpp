#include "commands/compress/image_decode.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>

#include <sys/stat.h>

#include "commands/compress/farbfeld_reader.h"
#include "commands/compress/file_reader.h"
#include "commands/compress/new_size.h"
#include "commands/compress/pixel_budget.h"
#include "commands/compress/text_helpers.h"
#include "commands/compress/vips_memory_image.h"

namespace kelvadra::commands {

namespace {

using SourceLoader = int (*)(VipsSource* source, VipsImage** out, ...);
using FileLoader = int (*)(const char* filename, VipsImage** out, ...);

// vips_source reads the file opened and judged here; vips_file opens it
// again by name (OpenEXR reads named files only).
enum class Decoder { vips_source, vips_file, magick, farbfeld };

struct Format {
    Decoder decoder;
    SourceLoader source_loader = nullptr;  // for vips_source
    FileLoader file_loader = nullptr;      // for vips_file
    const char* name = "";                 // for magick: what the signature check expects
    // For the libvips loaders. libjpeg reports data that ends inside the
    // image (a header declaring more than the file holds) only as a warning
    // and fills the rest with grey; its warnings all describe corrupt data,
    // and failing on the first stops before a grey image of the declared
    // size is made.
    VipsFailOn fail_on = VIPS_FAIL_ON_TRUNCATED;
};

constexpr Format from_source(SourceLoader loader, VipsFailOn fail_on = VIPS_FAIL_ON_TRUNCATED) {
    return {.decoder = Decoder::vips_source, .source_loader = loader, .fail_on = fail_on};
}
constexpr Format magick(const char* name) { return {.decoder = Decoder::magick, .name = name}; }

const std::map<std::string, Format, std::less<>>& formats() {
    static const std::map<std::string, Format, std::less<>> table{
        {"jpg", from_source(vips_jpegload_source, VIPS_FAIL_ON_WARNING)},
        {"jpeg", from_source(vips_jpegload_source, VIPS_FAIL_ON_WARNING)},
        {"jfif", from_source(vips_jpegload_source, VIPS_FAIL_ON_WARNING)},
        {"png", from_source(vips_pngload_source)},
        {"webp", from_source(vips_webpload_source)},
        {"gif", from_source(vips_gifload_source)},
        {"tif", from_source(vips_tiffload_source)},
        {"tiff", from_source(vips_tiffload_source)},
        {"pbm", from_source(vips_ppmload_source)},
        {"pgm", from_source(vips_ppmload_source)},
        {"ppm", from_source(vips_ppmload_source)},
        {"pnm", from_source(vips_ppmload_source)},
        {"hdr", from_source(vips_radload_source)},
        {"exr", {.decoder = Decoder::vips_file, .file_loader = vips_openexrload}},
        {"bmp", magick("BMP")},
        {"ico", magick("ICO")},
        {"tga", magick("TGA")},
        {"dds", magick("DDS")},
        {"pam", magick("PAM")},
        {"ff", {.decoder = Decoder::farbfeld}},
        {"farbfeld", {.decoder = Decoder::farbfeld}},
    };
    return table;
}

std::string lower_extension(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return ascii_lower(std::string(name.substr(dot + 1)));
}

bool starts_with(const std::vector<std::uint8_t>& data, std::string_view prefix) {
    return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// ImageMagick recognises formats by their contents; the extension decides
// here, so data of another kind is refused.
bool has_signature(const std::vector<std::uint8_t>& data, std::string_view format) {
    if (format == "BMP") return starts_with(data, "BM");
    if (format == "ICO") return starts_with(data, std::string_view("\0\0\1\0", 4));
    if (format == "DDS") return starts_with(data, "DDS ");
    if (format == "PAM") return starts_with(data, "P7");
    if (format == "TGA") {
        // No signature: check the header's colour-map and image types.
        if (data.size() < 18 || data[1] > 1) return false;
        const std::uint8_t type = data[2];
        return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    }
    return false;
}

std::uint32_t little_endian(const std::vector<std::uint8_t>& data, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | data[at + static_cast<std::size_t>(i)];
    return value;
}

// The size a header declares, so a huge image is refused before
// ImageMagick decodes it. Zero when the header is too short to tell.
PixelSize declared_size(const std::vector<std::uint8_t>& data, std::string_view format) {
    if (format == "BMP" && data.size() >= 26) {
        const auto height = static_cast<std::int32_t>(little_endian(data, 22, 4));  // negative: top-down rows
        const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
        return {little_endian(data, 18, 4), static_cast<std::uint32_t>(rows)};
    }
    if (format == "TGA" && data.size() >= 18) return {little_endian(data, 12, 2), little_endian(data, 14, 2)};
    if (format == "DDS" && data.size() >= 20) return {little_endian(data, 16, 4), little_endian(data, 12, 4)};
    return {};
}

// ImageMagick's formats reach at most 8-bit RGBA here.
constexpr std::uint64_t kMagickBytesPerPixel = 4;
constexpr int kMagickBottomLeft = 4;

// These formats are read whole into memory; none stores more than a few
// bytes per pixel, so a larger file cannot be an image within the budget.
constexpr std::uint64_t kMaxMagickFileBytes = kMaxPixelBytes + 65536;

std::expected<VipsImagePtr, std::string> load_with_magick(BufferedFileReader& reader, const char* format,
                                                          std::uint64_t file_bytes) {
    if (file_bytes > kMaxMagickFileBytes) {
        return std::unexpected("the file of " + std::to_string(file_bytes) + " bytes is larger than the limit of " +
                               std::to_string(kMaxMagickFileBytes) + " bytes for a " + format + " image");
    }
    auto data = reader.read_all();
    if (!data) return std::unexpected(data.error());
    if (!has_signature(*data, format)) {
        return std::unexpected(std::string("not a ") + format + " image: the data does not match the format");
    }
    const PixelSize declared = declared_size(*data, format);
    if (auto fits = check_pixel_budget("the image", declared.width, declared.height, kMagickBytesPerPixel); !fits) {
        return std::unexpected(fits.error());
    }
    VipsImage* raw = nullptr;
    if (vips_magickload_buffer(data->data(), data->size(), &raw, nullptr) != 0) {
        return std::unexpected(vips_failure_text());
    }
    // The library reads from this memory while the image is open.
    keep_with_image(raw, std::move(*data));
    VipsImagePtr image(raw);
    // ImageMagick 6 hands bottom-up TGA rows over in file order, upside
    // down, and only reports the origin.
    int orientation = 0;
    if (std::string_view(format) == "TGA" && vips_image_get_typeof(image.get(), VIPS_META_ORIENTATION) != 0 &&
        vips_image_get_int(image.get(), VIPS_META_ORIENTATION, &orientation) == 0 &&
        orientation == kMagickBottomLeft) {
        VipsImage* flipped = nullptr;
        if (vips_flip(image.get(), &flipped, VIPS_DIRECTION_VERTICAL, nullptr) != 0) {
            return std::unexpected(vips_failure_text());
        }
        image.reset(flipped);
    }
    return image;
}

// Sequential access streams the pixels from decoder to encoder; truncated
// data is an error, not a grey tail.
std::expected<VipsImagePtr, std::string> load_with_vips(const BufferedFileReader& reader, const std::string& path,
                                                        const Format& format) {
    VipsImage* raw = nullptr;
    int failed = 0;
    if (format.decoder == Decoder::vips_source) {
        // The source keeps a duplicate of the descriptor.
        VipsSource* source = vips_source_new_from_descriptor(reader.descriptor());
        if (source == nullptr) return std::unexpected(vips_failure_text());
        failed = format.source_loader(source, &raw, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", format.fail_on,
                                      nullptr);
        g_object_unref(source);
    } else {
        failed = format.file_loader(path.c_str(), &raw, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", format.fail_on,
                                    nullptr);
    }
    if (failed != 0) return std::unexpected(vips_failure_text());
    return VipsImagePtr(raw);
}

// Radiance files arrive packed; the decoded image is its float form.
std::expected<VipsImagePtr, std::string> unpack_coding(VipsImagePtr image) {
    if (image->Coding != VIPS_CODING_RAD) return image;
    VipsImage* unpacked = nullptr;
    if (vips_rad2float(image.get(), &unpacked, nullptr) != 0) return std::unexpected(vips_failure_text());
    return VipsImagePtr(unpacked);
}

}  // namespace

bool reads_on_one_thread(const std::string& path) {
    const auto found = formats().find(lower_extension(path));
    return found != formats().end() && found->second.decoder == Decoder::vips_file;
}

std::expected<VipsImagePtr, std::string> decode_image(const std::string& path) {
    const std::string ext = lower_extension(path);
    const auto found = formats().find(ext);
    if (found == formats().end()) {
        if (ext.empty()) return std::unexpected("the image format could not be determined: the file name has no extension");
        return std::unexpected("the image format \"" + ext + "\" is not supported");
    }
    // Devices and pipes could be read without end or block the caller, and
    // opening some devices already acts; they are refused unopened, and the
    // opened file is judged again, as the one decoded.
    const std::string not_regular = "\"" + path + "\" is not a regular file";
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::unexpected(not_regular);
    auto reader = BufferedFileReader::open(path);
    if (!reader) return std::unexpected(reader.error());
    if (::fstat(reader->descriptor(), &st) != 0) return std::unexpected(system_message(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular);
    // Some of the library's loaders abort the process on a file of no bytes.
    if (st.st_size == 0) return std::unexpected("\"" + path + "\" is empty: it holds no image");
    const Format& format = found->second;
    std::expected<VipsImagePtr, std::string> image;
    switch (format.decoder) {
    case Decoder::farbfeld: return read_farbfeld(*reader);  // checks the budget before allocating
    case Decoder::magick: image = load_with_magick(*reader, format.name, static_cast<std::uint64_t>(st.st_size)); break;
    case Decoder::vips_source:
    case Decoder::vips_file: image = load_with_vips(*reader, path, format); break;
    }
    if (!image) return image;
    image = unpack_coding(std::move(*image));
    if (!image) return image;
    VipsImage* decoded = image->get();
    const std::uint64_t bytes_per_pixel = static_cast<std::uint64_t>(decoded->Bands) * vips_format_sizeof(decoded->BandFmt);
    if (auto fits = check_pixel_budget("the image", decoded->Xsize, decoded->Ysize, bytes_per_pixel); !fits) {
        return std::unexpected(fits.error());
    }
    return image;
}

}  // namespace kelvadra::commands
