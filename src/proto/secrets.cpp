#include "proto/secrets.h"

#include <string_view>

#include "support/text.h"

namespace morvik::proto {
namespace {

constexpr std::string_view mask = "***";
constexpr std::size_t npos = std::string::npos;

// The values of an answer's "session" members; none unless every one of them is a plain string.
std::vector<std::string> session_ids_in(const std::string& answer) {
    if (answer.find('\\') != npos) return {};  // an escape can disguise the key or the value

    constexpr std::string_view key = "\"session\"";
    std::string lowercase = answer;
    text::make_lowercase(lowercase);

    std::vector<std::string> ids;
    for (std::size_t at = lowercase.find(key); at != npos; at = lowercase.find(key, at + key.size())) {
        const std::size_t open = answer.find_first_not_of(" \t\r\n:", at + key.size());
        if (open == npos || answer[open] != '"') return {};
        const std::size_t close = answer.find('"', open + 1);
        if (close == npos) return {};
        const std::size_t next = answer.find_first_not_of(" \t\r\n", close + 1);
        if (next == npos || (answer[next] != ',' && answer[next] != '}')) return {};
        ids.push_back(answer.substr(open + 1, close - open - 1));
    }
    return ids;
}

}  // namespace

std::string Secrets::hide(std::string text) const {
    for (const std::string& secret : known) {
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != npos; at = text.find(secret, at + mask.size())) {
            text.replace(at, secret.size(), mask);
        }
    }
    return text;
}

std::string Secrets::hide_in_answer(const std::string& answer) const {
    if (!answer_brings_session) return hide(answer);

    // In a malformed answer the session id could stand anywhere, so none of it is shown.
    const Secrets brought{session_ids_in(answer)};
    return brought.known.empty() ? std::string(mask) : hide(brought.hide(answer));
}

}  // namespace morvik::proto
