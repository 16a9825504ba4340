// The check value of lists and session files. It finds damage; it is no defence against forgery. For any thread.
#pragma once

#include <string>

namespace morvik::crypto {

// 32 lowercase hexadecimal digits.
std::string MD5(const std::string& text);

}  // namespace morvik::crypto
