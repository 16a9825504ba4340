// The character classes against which settings, domains and paths are checked.
//
// They are views, since a caller's global object may use the library before main and after it.
#pragma once

#include <string>
#include <string_view>

namespace morvik::cst {

inline constexpr std::string_view alpha_chars_lower = "abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view alpha_chars_upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view alpha_chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view num_chars = "1234567890";
inline constexpr std::string_view hex_chars = "abcdefABCDEF1234567890";

inline std::string letters_digits_and(std::string_view others) {
    return std::string(alpha_chars).append(num_chars).append(others);
}

}  // namespace morvik::cst
