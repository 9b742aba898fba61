#pragma once
// Message digests and secure randomness, from OpenSSL's libcrypto.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvadra::core {

// MD5 (RFC 1321) of the bytes, as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view text);

// `count` characters drawn uniformly from A-Z a-z 0-9 with the operating
// system's CSPRNG. Throws std::runtime_error when no randomness is to be had.
std::string random_alphanumeric(std::size_t count);

}  // namespace kelvadra::core
