#include "core/list_line.h"

#include "support/text.h"

namespace morvik::core {

std::optional<List_line> List_line::parse(const std::string& line) {
    if (line.empty() || line == "-") return std::nullopt;
    if (line == "*") return List_line{Action::clear, "", 0};
    if (line.front() == '-') return List_line{Action::remove, line.substr(2), 0};

    // A line without a blank is both the number and the domain.
    const std::size_t blank = line.find(' ');
    const std::size_t domain_start = blank == std::string::npos ? 0 : blank + 1;
    return List_line{Action::add, line.substr(domain_start), text::to_int(line.substr(0, blank))};
}

}  // namespace morvik::core
