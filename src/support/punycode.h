// Punycode of RFC 3492, to and from UTF-8. For any thread. After a failure `output` is as it was.
#pragma once

#include <string>
#include <string_view>

namespace punycode {

// Marks an encoded label of a host name. Letter case matters.
inline constexpr std::string_view labelPrefix = "xn--";

// One label, without the prefix.
bool decode(const std::string& input, std::string& output);
bool encode(const std::string& input, std::string& output);

// Decodes every label that has the prefix and copies the others.
bool decodeHostname(const std::string& input, std::string& output);

// Encodes and prefixes every label that is not ASCII and copies the others.
bool encodeHostname(const std::string& input, std::string& output);

}  // namespace punycode
