// One line of a MORVIK filter list. For any thread.
//
//     *             clear the list
//     - a.com       remove a domain
//     12 a.com      add a domain with a number
#pragma once

#include <optional>
#include <string>

namespace morvik::core {

struct List_line {
    enum class Action { clear, remove, add };

    // Nothing for an empty line or a lone minus sign. No blank is trimmed.
    static std::optional<List_line> parse(const std::string& line);

    Action action;
    std::string domain;
    int number;
};

}  // namespace morvik::core
