// Keeps the API key, the session id and the token out of log lines, also where a service sends them back.
// A value that belongs to one request.
#pragma once

#include <string>
#include <vector>

namespace morvik::proto {

struct Secrets {
    // The text with a mask in place of each secret.
    std::string hide(std::string text) const;
    std::string hide_in_answer(const std::string& answer) const;

    std::vector<std::string> known;
    bool answer_brings_session = false;  // a secret that is not known yet
};

}  // namespace morvik::proto
