/*
 * Serves the page's "image" commands: building an image from raw RGBA, decoding one from bytes or
 * a file, and reading back its pixels or size. Each stored image sits in the page's resource table
 * together with a hold on that table's "image pixels" budget. A Room made for each call takes that
 * hold as soon as a decoder reports the header's size, or else once the pixels exist. Decoding and
 * file reading run on the file executor and answer through the call's responder. from_path needs
 * init to have stored the host's file scope first.
 */
#include <glib.h>

#include <asio/post.hpp>
#include <exception>
#include <functional>
#include <new>
#include <limits>
#include <optional>

#include "runtime/task_runtime.h"
#include "shell/facilities/facilities.h"
#include "shell/facilities/image.h"
#include "shell/plugin_args.h"

namespace kelvadra::shell {

namespace {

using Outcome = std::expected<nlohmann::json, std::string>;

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

// Reading and decoding leave the UI thread for the workers of file work, so
// network commands never wait behind them; the answer finds its way back.
bool answer_later(PluginCall& call, std::function<Outcome()> work) {
    // The responder leaves the call here, so the call's own answer path is no longer used;
    // returning true tells the caller the command is taken and will be answered from the worker.
    asio::post(runtime::file_executor(), [work = std::move(work), responder = std::shared_ptr<Responder>(std::move(call.responder))] {
        // Starts as an error so that only a completed work() replaces it; a thrown bad_alloc or
        // std::exception becomes a rejection with text instead.
        Outcome outcome = std::unexpected(std::string());
        try {
            outcome = work();
        } catch (const std::bad_alloc&) {
            outcome = std::unexpected("out of memory for this image");
        } catch (const std::exception& e) {
            outcome = std::unexpected(std::string("the image could not be made: ") + e.what());
        }
        if (outcome) responder->resolve_json(outcome->dump());
        else responder->reject(outcome.error());
    });
    return true;
}

std::string size_text(std::uint64_t bytes) {
    // Whole mebibytes, rounded down, from 1 MiB up: 3145728 gives "3 MiB", 1572864 gives "1 MiB",
    // 1048575 gives "1048575 bytes".
    return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

class ImageFacility final : public Plugin {
public:
    explicit ImageFacility(std::uint64_t pixel_bytes) : pixel_bytes_(pixel_bytes) {}

    std::string name() const override { return "image"; }

    void init(PluginHost& host) override { scope_ = &host.fs_scope(); }

    bool handle(PluginCall& call) override {
        if (call.command == "new") return make(call);
        if (call.command == "from_bytes") return from_bytes(call);
        if (call.command == "from_path") return from_path(call);
        if (call.command == "rgba") return rgba(call);
        if (call.command == "size") return size(call);
        return false;
    }

private:
    // Room for one image's pixels in what the page's images may take together.
    class Room {
    public:
        // Holding the table keeps it alive while the Room waits on a worker. The budget is reached
        // by name, so each Room for one page counts against the same limit.
        Room(std::shared_ptr<ResourceTable> table, std::uint64_t limit)
            : table_(std::move(table)), pixels_(table_->budget("image pixels", limit)) {}

        std::expected<void, std::string> take(std::uint32_t width, std::uint32_t height) {
            held_.reset();  // a second header of the same data replaces the first
            // Four bytes a pixel: 1920 x 1080 asks for 8294400 bytes.
            auto room = pixels_.take(std::uint64_t(width) * height * 4);
            if (!room)
                return std::unexpected("images may hold at most " + size_text(pixels_.limit()) +
                                       " of pixels together; no room is left for one of " + std::to_string(width) +
                                       " x " + std::to_string(height) + " pixels: close some with resources.close first");
            held_ = std::move(*room);
            return {};
        }

        // Keeps the image in the page's table, in the room taken for it.
        Outcome hold(std::expected<Image, std::string> image) {
            if (!image) {
                held_.reset();  // the room is free before the page hears of the failure
                return std::unexpected(image.error());
            }
            // Images not judged from a header, or whose pixels came out
            // another size than it declared, are judged now.
            if (!held_ || held_->amount() != image->rgba.size()) {
                if (auto taken = take(image->width, image->height); !taken) return std::unexpected(taken.error());
            }
            // The hold moves into the image, so its share of the budget travels with the pixels
            // into the table.
            image->held = std::move(*held_);
            held_.reset();
            auto rid = table_->add(std::make_shared<Image>(std::move(*image)));
            // When the table refuses the image, the image and its hold are dropped here.
            if (!rid) return std::unexpected(page_gone_text);
            return *rid;
        }

        PixelsAhead ahead() {
            // Captures the raw Room; the shared_ptr that each worker lambda keeps keeps it alive
            // through the decode.
            return [this](std::uint32_t width, std::uint32_t height) { return take(width, height); };
        }

    private:
        std::shared_ptr<ResourceTable> table_;
        Quota& pixels_;
        std::optional<Quota::Hold> held_;
    };

    std::shared_ptr<Room> room_for(const PluginCall& call) const {
        return std::make_shared<Room>(call.window->resources(), pixel_bytes_);
    }

    bool make(PluginCall& call) {
        auto bytes = base64_arg(call.args, "rgba", call.wire_name);
        if (!bytes) return reject_call(call, bytes.error());
        auto width = unsigned_arg(call.args, "width", call.wire_name, u32_max, "u32");
        if (!width) return reject_call(call, width.error());
        auto height = unsigned_arg(call.args, "height", call.wire_name, u32_max, "u32");
        if (!height) return reject_call(call, height.error());
        // No header precedes raw RGBA, so hold takes the room itself after image_from_rgba checks
        // the size.
        auto held = room_for(call)->hold(image_from_rgba(std::move(*bytes), std::uint32_t(*width), std::uint32_t(*height)));
        if (!held) return reject_call(call, held.error());
        return resolve_call(call, *held);
    }

    bool from_bytes(PluginCall& call) {
        // The byte path brings the bytes as they are; the other, as base64.
        std::optional<ByteBody> bytes = std::move(call.body);
        if (!bytes) {
            auto decoded = base64_arg(call.args, "bytes", call.wire_name);
            if (!decoded) return reject_call(call, decoded.error());
            bytes = ByteBody(std::move(*decoded));
        }
        return answer_later(call, [room = room_for(call), bytes = std::move(*bytes)] {
            return room->hold(decode_image(bytes.bytes(), room->ahead()));
        });
    }

    bool from_path(PluginCall& call) {
        auto path = string_arg(call.args, "path", call.wire_name);
        if (!path) return reject_call(call, path.error());
        // The path is checked against the host's file scope on the worker, and the unresolved text
        // is kept to name the file in errors.
        return answer_later(call, [this, room = room_for(call), shown = *path]() -> Outcome {
            auto resolved = scope_->check(shown);
            if (!resolved) return std::unexpected(resolved.error());
            auto bytes = read_image_file(*resolved, shown);
            if (!bytes) return std::unexpected(bytes.error());
            return room->hold(decode_image(*bytes, room->ahead()));
        });
    }

    std::expected<std::shared_ptr<Image>, std::string> image_of(PluginCall& call) {
        // Resource ids are limited to u32; a larger number is refused before the table is
        // consulted.
        auto rid = unsigned_arg(call.args, "rid", call.wire_name, u32_max, "u32");
        if (!rid) return std::unexpected(rid.error());
        auto image = call.window->resources()->get<Image>(ResourceId(*rid));
        if (!image) return std::unexpected("no image has the resource id " + std::to_string(*rid));
        return image;
    }

    bool rgba(PluginCall& call) {
        auto image = image_of(call);
        if (!image) return reject_call(call, image.error());
        // The answer shares the image's own pixels; any encoding of them for
        // the old path is done on the workers.
        asio::post(runtime::file_executor(), [image = std::move(*image),
                                              responder = std::shared_ptr<Responder>(std::move(call.responder))]() mutable {
            // The pointer is taken before image is moved into the ByteBody, because argument order
            // is unspecified. The moved shared_ptr keeps the Image, and with it this vector, alive
            // for as long as the body is.
            const std::vector<std::uint8_t>* pixels = &image->rgba;
            try {
                responder->resolve_bytes(ByteBody(*pixels, std::move(image)));
            } catch (const std::bad_alloc&) {
                responder->reject("out of memory for this image");
            }
        });
        return true;
    }

    bool size(PluginCall& call) {
        auto image = image_of(call);
        if (!image) return reject_call(call, image.error());
        // Answered at once on the calling thread; only the lookup and two fields are needed.
        return resolve_call(call, {{"width", (*image)->width}, {"height", (*image)->height}});
    }

    FsScope* scope_ = nullptr;
    // The byte limit that every Room built by this facility passes to the page's "image pixels"
    // budget.
    const std::uint64_t pixel_bytes_;
};

}  // namespace

// pixel_bytes caps the bytes of pixels that one page's images may hold together.
std::unique_ptr<Plugin> make_image_facility(std::uint64_t pixel_bytes) {
    return std::make_unique<ImageFacility>(pixel_bytes);
}

}  // namespace kelvadra::shell
