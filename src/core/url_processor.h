// Prepares the text of a query for the lookups. It holds no state, so any number of threads may use it at once.
#pragma once

#include <string>
#include <vector>

namespace morvik::core {

class URL_processor {
public:
    void make_lowercase(std::string& domain) const;

    // 2 to 127 labels of letters, digits, "-" and "_". A final "." is accepted.
    bool domain_is_valid(const std::string& domain) const;

    // Decodes a domain that begins with "xn--" and leaves any other alone. On failure the domain is unchanged.
    bool punycode_to_utf8(std::string& domain) const;

    // Appends the domain and its parents, longest first: "a.b.c", "b.c", "c".
    void split_domain(std::string domain, std::vector<std::string>& candidates) const;
};

}  // namespace morvik::core
