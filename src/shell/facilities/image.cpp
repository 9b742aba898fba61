#include "shell/facilities/image.h"

#include "shell/files/judged_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

namespace kelvadra::shell {

namespace {

std::string size_text(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::expected<void, std::string> check_dimensions(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return std::unexpected("an image needs at least one pixel, not " + size_text(width, height));
    if (width * height > max_image_pixels)
        return std::unexpected("the image of " + size_text(width, height) + " pixels is too large");
    return {};
}

struct LoaderFree {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

// What the loader reports while it reads: the image's size before it
// allocates, then how far down the rows it has come.
struct Progress {
    const PixelsAhead* ahead = nullptr;
    std::string error;    // the size is too large for any image
    std::string refusal;  // `ahead` refused the size
    int rows_done = 0;
};

void on_area_updated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
    auto* progress = static_cast<Progress*>(data);
    progress->rows_done = std::max(progress->rows_done, y + height);
}

// A JPEG ends with its end-of-image marker, which the coded data after the
// first start of scan cannot contain.
bool jpeg_complete(std::span<const std::uint8_t> bytes) {
    const std::uint8_t start_of_scan[] = {0xff, 0xda}, end_of_image[] = {0xff, 0xd9};
    auto scan = std::search(bytes.begin(), bytes.end(), std::begin(start_of_scan), std::end(start_of_scan));
    return std::search(scan, bytes.end(), std::begin(end_of_image), std::end(end_of_image)) != bytes.end();
}

// PNG and JPEG data that ends early still gives an image, filled up with
// nothing or grey; that is bad data, not an image.
bool ended_early(GdkPixbufLoader* loader, GdkPixbuf* pixbuf, const Progress& progress,
                 std::span<const std::uint8_t> bytes) {
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    bool early = (g_strcmp0(name, "png") == 0 && progress.rows_done < gdk_pixbuf_get_height(pixbuf)) ||
                 (g_strcmp0(name, "jpeg") == 0 && !jpeg_complete(bytes));
    g_free(name);
    return early;
}

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<Progress*>(data);
    auto fits = check_dimensions(width < 0 ? 0 : width, height < 0 ? 0 : height);
    if (fits && *check->ahead) {
        auto taken = (*check->ahead)(std::uint32_t(width), std::uint32_t(height));
        if (taken) return;
        check->refusal = taken.error();
    } else if (fits) {
        return;
    } else {
        check->error = fits.error();
    }
    // An empty size makes the loaders give up at the header; any other size
    // still has a PNG loader take and decode all the pixels, then scale them.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::string take_error(GError* error, const char* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    if (error) g_error_free(error);
    return text;
}

}  // namespace

std::expected<Image, std::string> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height) {
    if (auto fits = check_dimensions(width, height); !fits) return std::unexpected(fits.error());
    std::uint64_t needed = std::uint64_t(width) * height * 4;
    if (rgba.size() != needed)
        return std::unexpected("an RGBA image of " + size_text(width, height) + " pixels needs " +
                               std::to_string(needed) + " bytes, not " + std::to_string(rgba.size()));
    Image image;
    image.width = width;
    image.height = height;
    image.rgba = std::move(rgba);
    return image;
}

std::expected<Image, std::string> decode_image(std::span<const std::uint8_t> bytes, const PixelsAhead& ahead) {
    const std::string prefix = "cannot decode the image: ";
    if (bytes.empty()) return std::unexpected(prefix + "no bytes");
    std::unique_ptr<GdkPixbufLoader, LoaderFree> loader(gdk_pixbuf_loader_new());
    Progress check;
    check.ahead = &ahead;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &check);
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(on_area_updated), &check);
    GError* error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
    // Closing is needed either way; its error matters only after a good write.
    GError* close_error = nullptr;
    bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &close_error : nullptr);
    if (!check.error.empty() || !check.refusal.empty()) {
        if (error) g_error_free(error);
        if (close_error) g_error_free(close_error);
        return std::unexpected(check.refusal.empty() ? prefix + check.error : check.refusal);
    }
    if (!written) return std::unexpected(prefix + take_error(error, "unknown format"));
    if (!closed) return std::unexpected(prefix + take_error(close_error, "incomplete data"));
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!decoded) return std::unexpected(prefix + "no image in the data");
    if (ended_early(loader.get(), decoded, check, bytes)) return std::unexpected(prefix + "the data ends before the image does");
    if (gdk_pixbuf_get_bits_per_sample(decoded) != 8 || gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB)
        return std::unexpected(prefix + "unsupported pixel format");
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);  // a copy, always with alpha
    if (!pixbuf) return std::unexpected(prefix + "out of memory");
    const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(rgba.data() + std::size_t(row) * width * 4, pixels + row * stride, std::size_t(width) * 4);
    g_object_unref(pixbuf);
    return image_from_rgba(std::move(rgba), width, height);
}

std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::filesystem::path& path,
                                                                      const std::string& shown) {
    auto failed = [&](int error) { return std::unexpected("failed to read " + shown + ": " + std::strerror(error)); };
    // Non-blocking, so that a FIFO or device cannot hold the open; such
    // files are then refused as not regular. The path comes resolved from
    // the scope check: a link that has appeared anywhere on it since is not
    // followed.
    auto opened = open_judged(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened) return failed(opened.error().value());
    const int fd = opened->get();
    struct stat info {};
    if (::fstat(fd, &info) != 0) return failed(errno);
    if (!S_ISREG(info.st_mode)) return std::unexpected("not a regular file: " + shown);
    if (std::uint64_t(info.st_size) > max_image_file_bytes)
        return std::unexpected("the file is too large to be an image here: " + shown);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        // One byte of room beyond the size seen, to notice a file that grew.
        if (filled == bytes.size()) {
            if (bytes.size() >= max_image_file_bytes)
                return std::unexpected("the file is too large to be an image here: " + shown);
            bytes.resize(bytes.size() + std::min<std::size_t>(64 * 1024, max_image_file_bytes - bytes.size()));
        }
        ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failed(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace kelvadra::shell
