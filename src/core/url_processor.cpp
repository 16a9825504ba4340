#include "core/url_processor.h"

#include <algorithm>
#include <array>
#include <utility>

#include "support/cst.h"
#include "support/log.h"
#include "support/punycode.h"
#include "support/text.h"

namespace morvik::core {
namespace {

// No DNS name has more, and the memory of the candidates grows with the square of their number.
constexpr std::ptrdiff_t max_labels = 127;

bool domain_has_valid_chars(const std::string& domain) {
    // A table, made once: this runs on every query.
    static const auto allowed = [] {
        std::array<bool, 256> table{};
        for (const char c : cst::letters_digits_and("-_.")) table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    return std::all_of(domain.begin(), domain.end(), [](unsigned char c) { return allowed[c]; });
}

}  // namespace

void URL_processor::make_lowercase(std::string& domain) const {
    text::make_lowercase(domain);
}

bool URL_processor::domain_is_valid(const std::string& domain) const {
    std::ptrdiff_t labels = 0;
    for (std::size_t start = 0; start < domain.size(); ++labels) {
        const std::size_t end = std::min(domain.find('.', start), domain.size());
        if (end == start) return false;
        start = end + 1;
    }
    return labels >= 2 && labels <= max_labels && domain_has_valid_chars(domain);
}

bool URL_processor::punycode_to_utf8(std::string& domain) const {
    if (!text::starts_with(domain, punycode::labelPrefix)) return true;

    std::string decoded;
    if (!punycode::decodeHostname(domain, decoded)) {
        MORVIK_LOG(ERROR) << "Failed to decode domain '" << domain << "'";
        return false;
    }
    MORVIK_LOG(INFO) << "Domain '" << domain << "' was decoded to '" << decoded << "'";
    domain = std::move(decoded);
    return true;
}

void URL_processor::split_domain(std::string domain, std::vector<std::string>& candidates) const {
    while (!domain.empty()) {
        const std::size_t dot = domain.find('.');
        std::string parent = dot == std::string::npos ? std::string() : domain.substr(dot + 1);
        candidates.push_back(std::exchange(domain, std::move(parent)));
    }
}

}  // namespace morvik::core
