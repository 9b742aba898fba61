/*
 * Compresses image files one by one into new files: decode, compute the target size, resize,
 * convert to 8-bit RGB or RGBA, then encode as PNG or JPEG into a newly created file in the output
 * folder. compress_images resolves and prepares the folder once, then runs compress_one per item
 * and turns any exception into that item's failed result, so one bad image does not stop the rest.
 * compress_one returns at the first failing step with that error in the result, and removes its
 * output file when writing fails or throws.
 */
#include "commands/compress/compress_images.h"

#include <algorithm>
#include <optional>

#include <sys/stat.h>

#include "commands/compress/encode_image.h"
#include "commands/compress/file_sink.h"
#include "commands/compress/image_decode.h"
#include "commands/compress/new_size.h"
#include "commands/compress/output_folder.h"
#include "commands/compress/output_naming.h"
#include "commands/compress/pixel_convert.h"
#include "commands/compress/resize_exact.h"
#include "commands/compress/vips_session.h"

namespace kelvadra::commands {

namespace {

// The u8 quality spans 0 to 255 but JPEG takes 1 to 100: 0 becomes 1, 150 becomes 100.
int jpeg_quality(std::uint8_t quality) { return std::clamp<int>(quality, 1, 100); }

// The 8-bit image the encoder takes, or null when a side is zero (the
// encoder then refuses the size itself).
std::expected<VipsImagePtr, std::string> prepare_pixels(VipsImagePtr decoded, PixelSize size, bool png) {
    // An empty pointer counts as success here; encode_image then returns the encoder's refusal of
    // the zero size.
    if (size.width == 0 || size.height == 0) return VipsImagePtr();
    auto resized = resize_exact(std::move(decoded), size);
    if (!resized) return resized;
    // PNG output keeps alpha as RGBA; every other format goes through the JPEG encoder as RGB.
    return png ? to_rgba8(std::move(*resized)) : to_rgb8(std::move(*resized));
}

std::uint64_t size_in_kb(const std::string& path) {
    struct stat st{};
    // A failed stat reports 0; the division truncates, so 1500 bytes report as 1.
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size) / 1024;
}

// Encodes into the created file and closes it.
std::expected<void, std::string> write_output(VipsImagePtr pixels, PixelSize size, bool png, int quality,
                                              CreatedFile& file) {
    FileSink sink(file.fd);
    // The descriptor now has one owner, the sink.
    file.fd = -1;  // the sink closes it
    std::expected<void, std::string> encoded;
    {
        auto encoder = png ? make_png_encoder(sink) : make_jpeg_encoder(sink, quality);
        encoded = encode_image(pixels.get(), size, *encoder);
    }
    pixels.reset();
    // Closing runs even after a failed encode; the encode error then takes precedence over any
    // close error.
    const bool closed = sink.flush_and_close();
    if (!encoded) return encoded;
    if (!closed) return std::unexpected(sink.error());
    return {};
}

CompressResult compress_one(const CompressItem& item, const std::string& folder) {
    CompressResult result;
    result.input = item.input;
    auto fail = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };
    // libvips is started per item, so a start failure becomes that item's error.
    if (auto started = ensure_vips(); !started) return fail(started.error());
    VipsDiagnostics diagnostics;
    std::optional<OneVipsThread> one_thread;
    // When set, the guard lives until compress_one returns, covering decode, resize and encode.
    if (reads_on_one_thread(item.input)) one_thread.emplace();

    auto decoded = decode_image(item.input);
    if (!decoded) return fail(decoded.error());
    const PixelSize source{static_cast<std::uint32_t>((*decoded)->Xsize), static_cast<std::uint32_t>((*decoded)->Ysize)};
    // The target size comes from the source size and the optional requested width and height.
    const PixelSize size = new_size(source, item.width, item.height, item.keep_aspect);
    const std::string extension = output_extension(item.format);
    const bool png = extension == "png";
    auto pixels = prepare_pixels(std::move(*decoded), size, png);
    if (!pixels) return fail(pixels.error());

    // The output file is created before encoding, so its name is taken even if writing later
    // fails.
    auto file = create_free_output(folder, output_stem(item.input), extension);
    if (!file) return fail(file.error());
    std::expected<void, std::string> written;
    // On an exception the file is removed and the exception rethrown to compress_images, which
    // records it as this item's failure.
    try {
        written = write_output(std::move(*pixels), size, png, jpeg_quality(item.quality), *file);
    } catch (...) {
        remove_created_file(*file);
        throw;
    }
    if (!written) {
        // Nothing half-written stays behind; only this item's own file goes.
        remove_created_file(*file);
        return fail(written.error());
    }
    result.output = file->path;
    result.ok = true;
    // Measured after the file is closed; 0 if it cannot be read back.
    result.size_kb = size_in_kb(file->path);
    // The reported size is the computed target, not the source.
    result.width = size.width;
    result.height = size.height;
    return result;
}

// An item that ended by an exception: its own failure, not the whole call's.
CompressResult failed_item(const CompressItem& item, const char* why) {
    CompressResult result;
    result.input = item.input;
    result.error = why;
    return result;
}

}  // namespace

// Returns exactly one result per item, in item order.
std::vector<CompressResult> compress_images(const std::vector<CompressItem>& items,
                                            const std::optional<std::string>& output_dir) {
    const std::string folder = resolve_output_folder(output_dir);
    prepare_output_folder(folder);
    std::vector<CompressResult> results;
    results.reserve(items.size());
    for (const auto& item : items) {
        try {
            results.push_back(compress_one(item, folder));
        } catch (const std::bad_alloc&) {
            results.push_back(failed_item(item, "out of memory for this image"));
        } catch (const std::exception& failure) {
            results.push_back(failed_item(item, failure.what()));
        } catch (...) {
            results.push_back(failed_item(item, "the image could not be processed: an unexpected failure"));
        }
    }
    return results;
}

}  // namespace kelvadra::commands
