// The byte path over user messages, without a web process: which
// descriptors are trusted with a body, and how a message is taken apart
// before anyone judges its sender.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "shell/gtk/byte_messages.h"
#include "shell/gtk/byte_messages_protocol.h"
#include "shell/gtk/sealed_bytes.h"

namespace kelvadra::shell::gtk {
namespace {

// 256ull * 1024 * 1024 is 268,435,456 bytes, the 256 MiB named in the size error text below.
constexpr std::uint64_t limit = 256ull * 1024 * 1024;

// A memory file of `size` bytes (sparse: it costs nothing) with `seals`.
int memory_file(std::size_t size, int seals) {
    // MFD_ALLOW_SEALING is needed for the later F_ADD_SEALS to work; without it the file starts
    // with F_SEAL_SEAL set and takes no more seals.
    int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    // Zero seals leaves the file fully writable, which is the unsealed case.
    if (seals) EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
    return fd;
}

// Returns the read end of a pipe whose write end is already closed: a real descriptor that is no
// memory file at all.
int pipe_end() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    return ends[0];
}

// An unlinked temporary file holding three bytes, the same size as the sealed cases, so only the
// kind of descriptor differs.
int plain_file() {
    char name[] = "/tmp/kelvadra-sealed-XXXXXX";
    int fd = ::mkstemp(name);
    ::unlink(name);
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    return fd;
}

TEST(SealedBytes, OnlyASealedMemoryFileWithinTheLimitIsTrusted) {
    const int all = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    const std::string not_sealed = "the request's bytes are not in a sealed memory file";
    struct Case {
        const char* what;
        std::function<int()> make;
        std::optional<std::size_t> size;  // none: refused with `error`
        std::string error;
    };
    // Each case makes a fresh descriptor, and sealed_size must either return its size or refuse it
    // with the exact error text. Exactly limit bytes pass and limit + 1 fails with the size error.
    // A file lacking F_SEAL_WRITE or F_SEAL_SHRINK gets the same refusal as one with no seals, a
    // disk file or a pipe.
    const Case cases[] = {
        {"sealed, three bytes", [&] { return memory_file(3, all); }, 3, ""},
        {"sealed, empty", [&] { return memory_file(0, all); }, 0, ""},
        {"sealed, exactly the limit", [&] { return memory_file(limit, all); }, limit, ""},
        {"sealed, one byte over the limit", [&] { return memory_file(limit + 1, all); }, std::nullopt,
         "the request carries more than 256 MiB of bytes"},
        {"not sealed at all", [] { return memory_file(3, 0); }, std::nullopt, not_sealed},
        {"still writable by its sender", [] { return memory_file(3, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL); },
         std::nullopt, not_sealed},
        {"still able to shrink", [] { return memory_file(3, F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL); }, std::nullopt,
         not_sealed},
        {"a file on disk", plain_file, std::nullopt, not_sealed},
        {"a pipe", pipe_end, std::nullopt, not_sealed},
    };
    for (const auto& c : cases) {
        int fd = c.make();
        auto size = sealed_size(fd, limit);
        if (c.size) {
            ASSERT_TRUE(size.has_value()) << c.what << ": " << size.error();
            EXPECT_EQ(*size, *c.size) << c.what;
        } else {
            ASSERT_FALSE(size.has_value()) << c.what;
            EXPECT_EQ(size.error(), c.error) << c.what;
        }
        ::close(fd);
    }
}

TEST(SealedBytes, MadeFilesHoldTheBytesAndCannotBeChangedAfterwards) {
    // The text holds an embedded NUL and a 0xff byte; sizeof counts all 23 bytes including the
    // final NUL, where strlen would stop at 11.
    const char text[] = "every byte \0 and \xff too";
    int fd = make_sealed_bytes(text, sizeof text);
    ASSERT_GE(fd, 0);
    auto size = sealed_size(fd, limit);
    ASSERT_TRUE(size.has_value()) << size.error();
    EXPECT_EQ(*size, sizeof text);
    char back[sizeof text] = {};
    // Reading into a buffer and mapping must each give back every byte, the embedded NUL included.
    ASSERT_TRUE(read_sealed_bytes(fd, back, sizeof back));
    EXPECT_EQ(std::memcmp(back, text, sizeof text), 0);
    auto mapped = map_sealed_bytes(fd, *size);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(std::memcmp(mapped->bytes().data(), text, sizeof text), 0);
    // These three refusals are what F_SEAL_WRITE and F_SEAL_SHRINK enforce, so the made file
    // carries at least those seals.
    EXPECT_EQ(::pwrite(fd, "X", 1, 0), -1) << "a sealed file takes no writes";
    EXPECT_NE(::ftruncate(fd, 1), 0) << "nor shrinks";
    EXPECT_EQ(::mmap(nullptr, 1, PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED) << "nor maps for writing";
    ::close(fd);
    EXPECT_EQ(std::memcmp(mapped->bytes().data(), text, sizeof text), 0) << "the mapping outlives the descriptor";
}

// A message as the web process extension would send it.
WebKitUserMessage* message(const char* name, GVariant* parameters, int fd = -1) {
    // g_unix_fd_list_new_from_array takes ownership of the descriptor, so the caller must not
    // close it; with fd -1 the message carries no list at all.
    GUnixFDList* fds = fd >= 0 ? g_unix_fd_list_new_from_array(&fd, 1) : nullptr;
    // g_object_ref_sink leaves the caller holding a reference of its own, released by
    // g_object_unref after each case; the local reference to the fd list is dropped once the
    // message exists.
    auto* made = WEBKIT_USER_MESSAGE(g_object_ref_sink(webkit_user_message_new_with_fd_list(name, parameters, fds)));
    if (fds) g_object_unref(fds);
    return made;
}

TEST(ByteMessages, OnlyWellFormedMessagesReachTheReceiverAndBodiesAreTakenOnlyWhenAsked) {
    const int all = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    // Builds parameters in the path's own format: a token, a command name, the arguments as JSON
    // text, and a flag saying whether a body follows.
    auto request = [](const char* args, bool body) {
        return g_variant_new(byte_message_format, "token", "fs.write_file", args, body);
    };
    struct Case {
        const char* what;
        std::function<WebKitUserMessage*()> make;
        bool ours;
        bool received;
        std::string body;  // what take_body gives: "none", the bytes, or "error: ..."
    };
    // ours says serve_byte_message claims the message by its name; received says the receiver ran.
    // A wrong shape, or arguments that are not a JSON object, are claimed but never delivered.
    // Body problems do not stop delivery: they surface only when take_body is called, as the
    // missing, unsealed and oversized cases show.
    const Case cases[] = {
        {"another message's name", [&] { return message("other", request("{}", false)); }, false, false, ""},
        {"parameters of another shape", [&] { return message(byte_message_name, g_variant_new("(ss)", "a", "b")); },
         true, false, ""},
        {"arguments that are no object", [&] { return message(byte_message_name, request("[1]", false)); }, true, false,
         ""},
        {"arguments that are no JSON", [&] { return message(byte_message_name, request("{", false)); }, true, false, ""},
        {"no body", [&] { return message(byte_message_name, request("{\"path\":\"/x\"}", false)); }, true, true,
         "none"},
        {"a body in a sealed file",
         [&] { return message(byte_message_name, request("{}", true), make_sealed_bytes("abc", 3)); }, true, true,
         "abc"},
        {"a body said to follow but missing", [&] { return message(byte_message_name, request("{}", true)); }, true,
         true, "error: malformed command request"},
        {"a body in a file its sender can still write",
         [&] { return message(byte_message_name, request("{}", true), memory_file(3, 0)); }, true, true,
         "error: the request's bytes are not in a sealed memory file"},
        {"a body over the limit",
         [&] { return message(byte_message_name, request("{}", true), memory_file(limit + 1, all)); }, true, true,
         "error: the request carries more than 256 MiB of bytes"},
    };
    for (const auto& c : cases) {
        WebKitUserMessage* sent = c.make();
        bool received = false;
        std::string body;
        // take_body gives an error text, an empty value for no body, or the mapped bytes; all
        // three are folded into body as error text, none, or the bytes themselves, so one
        // comparison checks every case.
        ByteReceiver receiver = [&](ByteRequest request, std::unique_ptr<Responder> responder) {
            received = true;
            EXPECT_EQ(request.token, "token") << c.what;
            EXPECT_EQ(request.command, "fs.write_file") << c.what;
            auto taken = request.take_body();
            if (!taken) body = "error: " + taken.error();
            else if (!*taken) body = "none";
            else body.assign((*taken)->bytes().begin(), (*taken)->bytes().end());
            responder.release();  // answering needs a web process; this test has none
        };
        // No web view is passed; the return value says whether this path took the message as its
        // own.
        EXPECT_EQ(serve_byte_message(nullptr, sent, receiver), c.ours) << c.what;
        EXPECT_EQ(received, c.received) << c.what;
        if (c.received) EXPECT_EQ(body, c.body) << c.what;
        // Releases the reference taken by g_object_ref_sink when the message was made.
        g_object_unref(sent);
    }
    // The refusals' replies are queued for the UI thread: sent to messages
    // that expect none, they go nowhere.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace
}  // namespace kelvadra::shell::gtk
