#pragma once
// Private folders and small file helpers for the compression tests.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/compress/compress_records.h"

namespace kelvadra::commands::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> saved_;
};

std::string fixture(const std::string& name);
std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

CompressItem item(std::string input, std::string format, std::uint8_t quality = 80,
                  std::optional<std::uint32_t> width = std::nullopt, std::optional<std::uint32_t> height = std::nullopt,
                  bool keep_aspect = false);

// A photo-like test image (smooth gradients and edges) written with libvips.
void write_test_image(const std::string& path, int width, int height, int bands = 3);

struct Pixels {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<std::uint8_t> data;  // 8-bit, interleaved
    const std::uint8_t* at(int x, int y) const { return data.data() + (static_cast<std::size_t>(y) * width + x) * bands; }
};
// Decodes a written PNG or JPEG as it is stored (no colour conversion).
Pixels read_pixels(const std::string& path);

}  // namespace kelvadra::commands::testing
