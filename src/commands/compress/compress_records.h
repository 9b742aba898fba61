#pragma once
// Request and result records of the file-to-file compression command.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvadra::commands {

struct CompressItem {
    std::string input;
    std::string format;
    std::uint8_t quality = 0;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    bool keep_aspect = false;
    std::optional<std::uint64_t> target_kb;
};

struct CompressResult {
    std::string input;
    std::string output;
    bool ok = false;
    std::uint64_t size_kb = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::string> error;
};

// Reads the "items" argument. On failure yields the JSON reader's detail text
// (the dispatcher wraps it into its argument error).
std::expected<std::vector<CompressItem>, std::string> read_compress_items(const nlohmann::json& items);

// The answer as compact JSON text: the seven keys in declared order.
std::string write_compress_results(const std::vector<CompressResult>& results);

}  // namespace kelvadra::commands
