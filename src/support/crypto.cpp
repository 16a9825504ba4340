#include "support/crypto.h"

#include <mbedtls/md5.h>
#include <mbedtls/version.h>

#include <array>
#include <string_view>

namespace morvik::crypto {

std::string MD5(const std::string& text) {
    std::array<unsigned char, 16> digest{};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
#if MBEDTLS_VERSION_MAJOR >= 3
    mbedtls_md5(bytes, text.size(), digest.data());
#else
    mbedtls_md5_ret(bytes, text.size(), digest.data());
#endif

    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

}  // namespace morvik::crypto
