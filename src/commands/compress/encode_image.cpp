#include "commands/compress/encode_image.h"

#include <new>
#include <optional>

namespace kelvadra::commands {

namespace {

struct StripWriter {
    RowEncoder* encoder;
    std::optional<std::string> error;
    const char* unexpected = nullptr;  // set where building a text could fail again
};

// libvips computes strips in parallel and hands them over in order, on one
// thread at a time: one of its own, so nothing may be thrown from here.
int write_strip(VipsRegion* region, VipsRect* area, void* user) noexcept {
    auto* writer = static_cast<StripWriter*>(user);
    try {
        const auto* first = reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, area->left, area->top));
        auto written = writer->encoder->write_rows(first, area->height, VIPS_REGION_LSKIP(region));
        if (written) return 0;
        writer->error = written.error();
    } catch (const std::bad_alloc&) {
        writer->unexpected = "out of memory while encoding";
    } catch (...) {
        writer->unexpected = "encoding failed unexpectedly";
    }
    return -1;
}

}  // namespace

std::expected<void, std::string> encode_image(VipsImage* image, PixelSize size, RowEncoder& encoder) {
    if (auto begun = encoder.begin(size.width, size.height); !begun) return begun;
    if (image == nullptr) return std::unexpected("no pixels to encode");
    StripWriter writer{&encoder, std::nullopt};
    // The library can report success although the write of the last strip
    // failed, so the writer's own record is read first.
    const bool sunk = vips_sink_disc(image, write_strip, &writer) == 0;
    if (writer.unexpected != nullptr) return std::unexpected(writer.unexpected);
    if (writer.error) return std::unexpected(*writer.error);
    if (!sunk) return std::unexpected(vips_failure_text());
    // A strip whose decoding failed on one worker thread can still reach the
    // writer from another (seen with truncated files); the recorded error
    // tells, and such pixels are not the image.
    if (vips_error_recorded()) return std::unexpected(vips_failure_text());
    return encoder.finish();
}

}  // namespace kelvadra::commands
