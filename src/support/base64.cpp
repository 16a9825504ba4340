#include "support/base64.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace morvik::base64 {
namespace {

constexpr std::string_view base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t no_value = 0xFF;

constexpr auto values = [] {
    std::array<std::uint8_t, 256> table{};
    for (auto& value : table) value = no_value;
    for (std::size_t i = 0; i < base64_chars.size(); ++i) {
        table[static_cast<unsigned char>(base64_chars[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

template <class Bytes>
bool decode_into(const std::string& in, Bytes& out) {
    out.clear();
    out.reserve(in.size() * 3 / 4);
    std::uint32_t bits = 0;
    unsigned pending = 0;
    for (const char c : in) {
        const std::uint8_t value = values[static_cast<unsigned char>(c)];
        if (value == no_value) break;
        bits = bits << 6 | value;
        pending += 6;
        if (pending < 8) continue;
        pending -= 8;
        out.push_back(static_cast<typename Bytes::value_type>(bits >> pending));
    }
    return !in.empty();
}

}  // namespace

bool is_base64(unsigned char c) {
    return values[c] != no_value;
}

bool encode(const unsigned char* bytes, unsigned long length, std::string& out) {
    out.clear();
    if (bytes == nullptr || length == 0) return false;

    out.reserve((length + 2) / 3 * 4);
    std::uint32_t bits = 0;
    unsigned pending = 0;
    for (unsigned long i = 0; i < length; ++i) {
        bits = bits << 8 | bytes[i];
        pending += 8;
        while (pending >= 6) {
            pending -= 6;
            out += base64_chars[bits >> pending & 0x3F];
        }
    }
    if (pending > 0) out += base64_chars[bits << (6 - pending) & 0x3F];
    while (out.size() % 4 != 0) out += '=';
    return true;
}

bool decode(const std::string& in, std::vector<unsigned char>& out) {
    return decode_into(in, out);
}

bool decode(const std::string& in, std::string& out) {
    return decode_into(in, out);
}

}  // namespace morvik::base64
