/*
 * Checks FileSink's error handling against /dev/full, where every write fails for lack of space,
 * and against /dev/null. An error is reported as the system's text, whether it arises inside write
 * or only at the final flush. A sink dropped unflushed closes its descriptor. The JPEG and PNG
 * encoders hand the sink's error back from their own calls.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include <fcntl.h>

#include "commands/compress/file_sink.h"
#include "commands/compress/row_encoder.h"

namespace kelvadra::commands {
namespace {

TEST(FileSink, WriteErrorIsTheSystemsDescription) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileSink sink(fd);
    // Three buffers' worth cannot all stay buffered, so write itself must reach the device and
    // fail.
    std::vector<std::uint8_t> data(3 * FileSink::kBufferSize, 0x55);
    EXPECT_FALSE(sink.write(data.data(), data.size()));
    EXPECT_EQ(sink.error(), "No space left on device");
    EXPECT_FALSE(sink.flush_and_close());
}

TEST(FileSink, FailedFinalFlushIsReported) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileSink sink(fd);
    EXPECT_TRUE(sink.write("abc", 3));  // still buffered
    EXPECT_FALSE(sink.flush_and_close());
    EXPECT_EQ(sink.error(), "No space left on device");
}

// An item that ends by an exception never reaches flush_and_close.
TEST(FileSink, ClosesTheFileWhenDroppedUnflushed) {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        FileSink sink(fd);
        EXPECT_TRUE(sink.write("abc", 3));
    }
    // F_GETFD fails with EBADF only on a descriptor that is not open, which shows the destructor
    // closed it.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(FileSink, EncodersReportTheWriteError) {
    for (bool png : {false, true}) {
        const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        FileSink sink(fd);
        auto encoder = png ? make_png_encoder(sink) : make_jpeg_encoder(sink, 90);
        const int width = 256;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * 64 * encoder->bands());
        // The fixed seed makes every run write the same bytes.
        std::mt19937 noise(7);  // incompressible, so the output outgrows the buffer
        for (auto& v : rows) v = static_cast<std::uint8_t>(noise());
        auto outcome = encoder->begin(width, 64 * 8);
        // The loop stops at the first failing strip; 8 strips of 64 rows make the 512 rows
        // announced to begin.
        for (int strip = 0; outcome && strip < 8; ++strip) {
            outcome = encoder->write_rows(rows.data(), 64, static_cast<std::size_t>(width) * encoder->bands());
        }
        if (outcome) outcome = encoder->finish();
        ASSERT_FALSE(outcome.has_value()) << (png ? "png" : "jpeg");
        EXPECT_EQ(outcome.error(), "No space left on device");
        sink.flush_and_close();
    }
}

}  // namespace
}  // namespace kelvadra::commands
