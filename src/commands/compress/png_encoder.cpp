/*
 * Implements RowEncoder as a PNG writer over libpng. The constructor wires libpng's error, warning
 * and write callbacks to a message collector and the FileSink; begin writes the header, write_rows
 * sends rows in order, and finish writes the end chunk. Each of these runs inside guarded, which
 * turns libpng's longjmp error exits into the collected message text.
 */
#include <csetjmp>
#include <string_view>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "commands/compress/file_sink.h"
#include "commands/compress/row_encoder.h"

namespace kelvadra::commands {

namespace {

// The format's own limit (the library's default is lower).
constexpr png_uint_32 kPngMaxSide = 0x7fffffff;

struct Messages {
    std::string text;
    // Joins the warnings and the final error of one call with "; ".
    void add(std::string_view line) {
        if (!text.empty()) text += "; ";
        text += line;
    }
};

void on_error(png_structp png, png_const_charp message) {
    static_cast<Messages*>(png_get_error_ptr(png))->add(message);
    // libpng's error callback must not return; this jumps to the setjmp made by guarded.
    png_longjmp(png, 1);
}

// libpng explains a refused header in warnings before its error.
void on_warning(png_structp png, png_const_charp message) {
    static_cast<Messages*>(png_get_error_ptr(png))->add(message);
}

void on_write(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<FileSink*>(png_get_io_ptr(png));
    // A sink failure becomes a libpng error, so writing stops and the sink's own message reaches
    // the caller.
    if (!sink->write(data, size)) png_error(png, sink->error().c_str());
}

// libpng takes a flush callback; this one does nothing.
void on_flush(png_structp) {}

class PngEncoder final : public RowEncoder {
public:
    explicit PngEncoder(FileSink& sink) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages_, on_error, on_warning);
        // When creation fails the pointers stay null, and begin reports it instead of the
        // constructor.
        if (png_ != nullptr) info_ = png_create_info_struct(png_);
        if (png_ != nullptr) png_set_write_fn(png_, &sink, on_write, on_flush);
    }
    ~PngEncoder() override { png_destroy_write_struct(&png_, &info_); }

    std::expected<void, std::string> begin(std::uint32_t width, std::uint32_t height) override {
        if (png_ == nullptr || info_ == nullptr) return std::unexpected("out of memory for the PNG encoder");
        return guarded([&] {
            // Raises libpng's dimension limits to 2^31 - 1 a side, so only sizes the format itself
            // cannot hold are refused.
            png_set_user_limits(png_, kPngMaxSide, kPngMaxSide);
            png_set_IHDR(png_, info_, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_compression_level(png_, Z_BEST_SPEED);
            // libpng picks per row the filter whose bytes, read as signed, sum smallest.
            png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
            png_write_info(png_, info_);
        });
    }

    std::expected<void, std::string> write_rows(const std::uint8_t* first, int rows, std::size_t stride) override {
        return guarded([&] {
            // Rows are `stride` bytes apart; each must hold width × 4 bytes of RGBA.
            for (int i = 0; i < rows; ++i) png_write_row(png_, const_cast<png_bytep>(first + i * stride));
        });
    }

    std::expected<void, std::string> finish() override {
        return guarded([&] { png_write_end(png_, nullptr); });
    }

    // Matches the RGBA colour type set in begin.
    int bands() const override { return 4; }

private:
    // libpng reports errors by jumping out; `call` holds no object with a
    // destructor, so the jump skips nothing.
    template <typename Call>
    std::expected<void, std::string> guarded(Call call) {
        // Cleared so warnings of an earlier call do not join this call's message.
        messages_.text.clear();
        // Nonzero means a callback jumped back here; the text gathered during this call becomes
        // the error.
        if (setjmp(png_jmpbuf(png_)) != 0) return std::unexpected(messages_.text);
        call();
        return {};
    }

    Messages messages_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

std::unique_ptr<RowEncoder> make_png_encoder(FileSink& sink) { return std::make_unique<PngEncoder>(sink); }

}  // namespace kelvadra::commands
