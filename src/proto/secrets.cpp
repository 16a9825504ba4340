#include "proto/secrets.h"

#include <algorithm>
#include <cstdlib>

namespace morvik::proto {
namespace {

constexpr const char* mask = "***";
constexpr std::size_t npos = std::string::npos;

std::string masked(const std::string& text, const std::string& secret) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = 0; (at = text.find(secret, start)) != npos; start = at + secret.size()) {
        result.append(text, start, at - start).append(mask);
    }
    return result.append(text, start);
}

// Good enough for the printable ASCII of a credential: some services write "/" as \/ and "+" as \u002B.
std::string unescaped(const std::string& text) {
    constexpr std::size_t hex_digits = 4;
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && text[++i] == 'u') {
            plain += static_cast<char>(std::strtol(text.substr(i + 1, hex_digits).c_str(), nullptr, 16));
            i += hex_digits;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// A secret that is not printable ASCII could be behind any escape.
bool may_disguise(const std::string& text, const std::string& secret) {
    if (text.find('\\') == npos) return false;
    const bool printable = std::all_of(secret.begin(), secret.end(), [](char c) { return c >= ' ' && c <= '~'; });
    return !printable || unescaped(text).find(secret) != npos;
}

}  // namespace

std::string Secrets::hide(std::string text) const {
    // The longest first, or a short one would break up a long one and leave its pieces to be read.
    std::vector<std::string> secrets = known;
    std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });

    for (const std::string& secret : secrets) {
        if (secret.empty()) break;
        text = masked(text, secret);
        if (may_disguise(text, secret)) return mask;
    }
    return text;
}

std::string Secrets::hide_in_answer(const std::string& answer) const {
    if (!find_in_answer) return hide(answer);

    Secrets all{known};
    all.known.push_back(find_in_answer(answer));
    return all.known.back().empty() ? mask : all.hide(answer);
}

}  // namespace morvik::proto
