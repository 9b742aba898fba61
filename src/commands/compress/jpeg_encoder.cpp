/*
 * Encodes 8-bit RGB rows as baseline JPEG through libjpeg, passing its output through a fixed
 * buffer into a FileSink. Library errors and sink failures both end in a longjmp back to guarded,
 * which turns the kept message into an error value. Callers use begin, then write_rows for the
 * rows in order, then finish; the sink is written here but not closed.
 */
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "commands/compress/file_sink.h"
#include "commands/compress/row_encoder.h"

namespace kelvadra::commands {

namespace {

// base comes first so the library's err pointer can be cast back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default exit: the message is kept and control returns to the setjmp in
// guarded.
void on_error_exit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void ignore_message(j_common_ptr, int) {}

// The library's output buffer, emptied into the FileSink.
struct Destination {
    // base is first for the same cast in the destination callbacks.
    jpeg_destination_mgr base;
    FileSink* sink;
    std::vector<JOCTET> buffer = std::vector<JOCTET>(FileSink::kBufferSize);
};

void init_destination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->base.next_output_byte = dest->buffer.data();
    dest->base.free_in_buffer = dest->buffer.size();
}

[[noreturn]] void fail_write(j_compress_ptr cinfo, const std::string& why) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(errors->message, sizeof errors->message, "%s", why.c_str());
    std::longjmp(errors->jump, 1);
}

// Called by libjpeg when the buffer is full; the whole buffer is written, then handed back empty.
boolean empty_output_buffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    if (!dest->sink->write(dest->buffer.data(), dest->buffer.size())) fail_write(cinfo, dest->sink->error());
    init_destination(cinfo);
    return TRUE;
}

// Called from jpeg_finish_compress; only the bytes the library filled are written.
void term_destination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t used = dest->buffer.size() - dest->base.free_in_buffer;
    if (!dest->sink->write(dest->buffer.data(), used)) fail_write(cinfo, dest->sink->error());
}

class JpegEncoder final : public RowEncoder {
public:
    // The error manager is installed before jpeg_create_compress, which can already report errors
    // through it.
    JpegEncoder(FileSink& sink, int quality) : quality_(quality) {
        cinfo_.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = on_error_exit;
        errors_.base.emit_message = ignore_message;  // the command prints nothing
        jpeg_create_compress(&cinfo_);
        destination_.sink = &sink;
        destination_.base.init_destination = init_destination;
        destination_.base.empty_output_buffer = empty_output_buffer;
        destination_.base.term_destination = term_destination;
        cinfo_.dest = &destination_.base;
    }
    ~JpegEncoder() override { jpeg_destroy_compress(&cinfo_); }

    std::expected<void, std::string> begin(std::uint32_t width, std::uint32_t height) override {
        return guarded([&] {
            cinfo_.image_width = width;
            cinfo_.image_height = height;
            cinfo_.input_components = 3;
            cinfo_.in_color_space = JCS_RGB;
            jpeg_set_defaults(&cinfo_);
            jpeg_set_quality(&cinfo_, quality_, TRUE);  // baseline: table entries at most 255
            // One-by-one sampling on every component, so chroma is not subsampled.
            for (int c = 0; c < cinfo_.num_components; ++c) {
                cinfo_.comp_info[c].h_samp_factor = 1;
                cinfo_.comp_info[c].v_samp_factor = 1;
            }
            cinfo_.optimize_coding = FALSE;  // the standard Huffman tables
            cinfo_.arith_code = FALSE;
            cinfo_.write_JFIF_header = TRUE;
            jpeg_start_compress(&cinfo_, TRUE);
        });
    }

    std::expected<void, std::string> write_rows(const std::uint8_t* first, int rows, std::size_t stride) override {
        rows_.resize(static_cast<std::size_t>(rows));
        // libjpeg takes an array of row pointers; each points stride bytes past the previous.
        for (int i = 0; i < rows; ++i) rows_[i] = const_cast<JSAMPROW>(first + i * stride);
        return guarded([&] {
            // jpeg_write_scanlines may accept fewer rows than offered, so the rest are passed
            // again until all are taken.
            JDIMENSION done = 0;
            while (done < static_cast<JDIMENSION>(rows)) done += jpeg_write_scanlines(&cinfo_, rows_.data() + done, rows - done);
        });
    }

    std::expected<void, std::string> finish() override {
        return guarded([&] { jpeg_finish_compress(&cinfo_); });
    }

    // Rows given to write_rows hold three bytes per pixel, matching input_components.
    int bands() const override { return 3; }

private:
    // The library reports errors by jumping out; `call` holds no object
    // with a destructor, so the jump skips nothing.
    template <typename Call>
    std::expected<void, std::string> guarded(Call call) {
        // setjmp returns non-zero only when an error callback jumps back here.
        if (setjmp(errors_.jump) != 0) return std::unexpected(std::string(errors_.message));
        call();
        return {};
    }

    int quality_;
    jpeg_compress_struct cinfo_{};
    ErrorManager errors_{};
    Destination destination_{};
    std::vector<JSAMPROW> rows_;
};

}  // namespace

std::unique_ptr<RowEncoder> make_jpeg_encoder(FileSink& sink, int quality) {
    return std::make_unique<JpegEncoder>(sink, quality);
}

}  // namespace kelvadra::commands
