#pragma once
// The bytes a request carried: held by the body itself, or a view of memory
// that an owner keeps alive (a mapped file), so that large bodies need not
// be copied once more into a buffer of their own.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kelvadra::shell {

class ByteBody {
public:
    ByteBody() = default;
    explicit ByteBody(std::vector<std::uint8_t> bytes) {
        auto held = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        view_ = *held;
        owner_ = std::move(held);
    }
    ByteBody(std::span<const std::uint8_t> view, std::shared_ptr<const void> owner)
        : owner_(std::move(owner)), view_(view) {}

    std::span<const std::uint8_t> bytes() const { return view_; }

private:
    std::shared_ptr<const void> owner_;
    std::span<const std::uint8_t> view_;
};

}  // namespace kelvadra::shell
