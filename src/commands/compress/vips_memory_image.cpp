/*
 * Ties program-filled memory to the life of a libvips image through its postclose signal, and
 * builds a tagged image over such memory. image_from_pixels wraps the buffer, hands its freeing to
 * the image, then copies it with the requested interpretation.
 */
#include "commands/compress/vips_memory_image.h"

namespace kelvadra::commands {

namespace {
void free_data(VipsImage*, gpointer data) { g_free(data); }
void delete_bytes(VipsImage*, gpointer bytes) { delete static_cast<std::vector<std::uint8_t>*>(bytes); }
}  // namespace

void free_with_image(VipsImage* image, void* data) {
    g_signal_connect(image, "postclose", G_CALLBACK(free_data), data);
}

void keep_with_image(VipsImage* image, std::vector<std::uint8_t> bytes) {
    // The vector moves to the heap so it outlives this call; the callback deletes it when the
    // image closes.
    g_signal_connect(image, "postclose", G_CALLBACK(delete_bytes), new std::vector<std::uint8_t>(std::move(bytes)));
}

std::expected<VipsImagePtr, std::string> image_from_pixels(void* pixels, std::size_t bytes, int width, int height,
                                                           int bands, VipsBandFormat format,
                                                           VipsInterpretation interpretation) {
    VipsImage* raw = vips_image_new_from_memory(pixels, bytes, width, height, bands, format);
    if (raw == nullptr) {
        // No image took the buffer, so it is freed here to keep the ownership promise.
        g_free(pixels);
        return std::unexpected(vips_failure_text());
    }
    // From here the image owns the buffer; the copy below refers to it, so the pixels outlive
    // `image`.
    free_with_image(raw, pixels);
    VipsImagePtr image(raw);
    VipsImage* tagged = nullptr;
    // On failure `image` is released on return, closing it and so freeing the pixels.
    if (vips_copy(image.get(), &tagged, "interpretation", interpretation, nullptr) != 0) {
        return std::unexpected(vips_failure_text());
    }
    return VipsImagePtr(tagged);
}

}  // namespace kelvadra::commands
