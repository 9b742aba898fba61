#pragma once
// An encoder fed with rows of 8-bit pixels, top to bottom, writing into a
// FileSink.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace kelvadra::commands {

class FileSink;

class RowEncoder {
public:
    virtual ~RowEncoder() = default;
    // Refuses sizes the format cannot hold, with the encoder's description.
    virtual std::expected<void, std::string> begin(std::uint32_t width, std::uint32_t height) = 0;
    virtual std::expected<void, std::string> write_rows(const std::uint8_t* first, int rows, std::size_t stride) = 0;
    virtual std::expected<void, std::string> finish() = 0;
    // Bands per pixel that write_rows expects.
    virtual int bands() const = 0;
};

// Baseline JPEG with a JFIF header, 4:4:4, the standard Huffman tables and
// the standard quantisation tables scaled for `quality` (1 to 100).
std::unique_ptr<RowEncoder> make_jpeg_encoder(FileSink& sink, int quality);

// RGBA, 8 bits, not interlaced, no ancillary chunks, fastest deflate,
// adaptive filtering among Sub, Up, Average and Paeth.
std::unique_ptr<RowEncoder> make_png_encoder(FileSink& sink);

}  // namespace kelvadra::commands
