#pragma once
// Writing a whole file so that a failure never costs the old one: the bytes
// go to a temporary file beside the target, are flushed to disk, and the
// temporary file is then renamed over the target's name. A link at the
// target is replaced as a name, never written through.

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace kelvadra::shell {

// Creates or replaces the entry `name` of the open folder `folder` with a
// regular file holding `bytes`. A regular file that is replaced keeps its
// permission bits. On failure the temporary file is removed and the entry
// is as it was.
std::error_code replace_file(int folder, const std::string& name, std::span<const std::uint8_t> bytes);

// Writes all of `bytes` to `fd`, across short writes and interruptions.
std::error_code write_all(int fd, std::span<const std::uint8_t> bytes);

}  // namespace kelvadra::shell
