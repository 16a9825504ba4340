// Base64 of RFC 4648: the standard alphabet, "=" padding, no line breaks. For any thread.
#pragma once

#include <string>
#include <vector>

namespace morvik::base64 {

bool is_base64(unsigned char c);

// False, with `out` empty, when there are no bytes.
bool encode(const unsigned char* bytes, unsigned long length, std::string& out);

// Decoding stops, without failing, at the first character outside the alphabet. False only when `in` is empty.
bool decode(const std::string& in, std::vector<unsigned char>& out);
bool decode(const std::string& in, std::string& out);

}  // namespace morvik::base64
