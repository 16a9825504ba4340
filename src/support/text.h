// Small operations on ASCII text, the same in every locale. For any thread.
#pragma once

#include <string>
#include <string_view>

namespace morvik::text {

inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

inline bool consists_of(std::string_view text, std::string_view allowed) {
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

inline void make_lowercase(std::string& text) {
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// As atoi, except that a number beyond int is clamped.
int to_int(const std::string& text);

}  // namespace morvik::text
