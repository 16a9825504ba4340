// The character classes against which settings, domains and paths are checked.
//
// They are inline so that each is built before any static object of a file that includes this header.
#pragma once

#include <string>

namespace morvik::cst {

inline const std::string alpha_chars_lower = "abcdefghijklmnopqrstuvwxyz";
inline const std::string alpha_chars_upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline const std::string alpha_chars = alpha_chars_lower + alpha_chars_upper;
inline const std::string num_chars = "1234567890";
inline const std::string hex_chars = "abcdefABCDEF" + num_chars;

}  // namespace morvik::cst
