/*
 * Produces lower-case hex digests and random alphanumeric strings through OpenSSL's EVP and RAND
 * calls. Each function stands alone, and a failing library call becomes a thrown
 * std::runtime_error.
 */
#include "core/digest.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kelvadra::core {

std::string md5_hex(std::string_view text) {
    // The buffer fits any digest, but only the first `length` bytes are turned into hex; for MD5
    // that is 16 bytes, giving 32 digits.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest unavailable");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

std::string random_alphanumeric(std::size_t count) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    // Each round draws four bytes and keeps at most one character, so a count of 0 returns an
    // empty string without touching RAND_bytes.
    while (out.size() < count) {
        std::uint32_t word = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&word), sizeof word) != 1)
            throw std::runtime_error("secure random generator unavailable");
        // Top 6 bits index the 62 characters; 62 and 63 are drawn again so
        // that every character is equally likely.
        const auto index = word >> 26;
        if (index < 62) out += alphabet[index];
    }
    return out;
}

}  // namespace kelvadra::core
