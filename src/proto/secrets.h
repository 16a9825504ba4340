// Keeps the API key, the session id and the token out of log lines, also where a service sends them back.
// A value that belongs to one request.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvik::proto {

struct Secrets {
    // The text with a mask in place of each secret; only the mask when JSON escapes may disguise one.
    std::string hide(std::string text) const;
    std::string hide_in_answer(const std::string& answer) const;

    std::vector<std::string> known;

    // Set when the answer brings a new secret. An answer in which it finds none is not shown at all: in a malformed
    // one the secret could stand anywhere.
    std::function<std::string(const std::string& answer)> find_in_answer{};
};

}  // namespace morvik::proto
