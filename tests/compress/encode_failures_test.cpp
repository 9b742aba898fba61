/*
 * Runs encode_image over a 16 x 16 black three-band image into a RowEncoder that accepts begin and
 * then fails its first write_rows call. It fails in one of three ways: by returning an error, by
 * throwing std::bad_alloc, or by throwing another exception. For each fault the test expects
 * encode_image to return a non-empty error rather than let the exception escape.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "commands/compress/encode_image.h"

namespace kelvadra::commands {
namespace {

enum class Fault { refuses, throws_bad_alloc, throws_other };

// Accepts the size, then fails on the first strip the way `fault` says.
class FailingEncoder final : public RowEncoder {
public:
    explicit FailingEncoder(Fault fault) : fault_(fault) {}
    std::expected<void, std::string> begin(std::uint32_t, std::uint32_t) override { return {}; }
    std::expected<void, std::string> write_rows(const std::uint8_t*, int, std::size_t) override {
        switch (fault_) {
        case Fault::refuses: return std::unexpected("the disk is full");
        case Fault::throws_bad_alloc: throw std::bad_alloc();
        case Fault::throws_other: throw std::runtime_error("unexpected");
        }
        return {};
    }
    std::expected<void, std::string> finish() override { return {}; }
    // Three bands, to match the image the test builds with vips_black.
    int bands() const override { return 3; }

private:
    Fault fault_;
};

struct FaultCase {
    const char* name;
    Fault fault;
};

// Lets gtest print a parameter by its name.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class EncoderFault : public ::testing::TestWithParam<FaultCase> {};

// The strips reach the encoder on one of the library's threads, where an
// exception would end the process.
TEST_P(EncoderFault, BecomesTheEncodingsError) {
    ASSERT_TRUE(ensure_vips());
    VipsImage* black = nullptr;
    ASSERT_EQ(vips_black(&black, 16, 16, "bands", 3, nullptr), 0);
    VipsImagePtr owned(black);
    VipsImage* pixels = nullptr;
    // The cast gives 8-bit unsigned samples, the element type write_rows takes.
    ASSERT_EQ(vips_cast(black, &pixels, VIPS_FORMAT_UCHAR, nullptr), 0);
    VipsImagePtr image(pixels);
    FailingEncoder encoder(GetParam().fault);
    VipsDiagnostics diagnostics;
    const auto encoded = encode_image(image.get(), PixelSize{16, 16}, encoder);
    ASSERT_FALSE(encoded);
    EXPECT_FALSE(encoded.error().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, EncoderFault,
                         ::testing::Values(FaultCase{"refuses", Fault::refuses},
                                           FaultCase{"throws_bad_alloc", Fault::throws_bad_alloc},
                                           FaultCase{"throws_other", Fault::throws_other}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvadra::commands
