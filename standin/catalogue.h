// What the stand-in service knows. A plain value.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace standin {

struct Catalogue {
    using Domains = std::map<std::string, std::vector<int>>;

    // Throws when the file is no catalogue.
    static Catalogue load(const std::string& path);

    // The made-up domain of that index, and a whitelist of the first `size` of them.
    static std::string made_up_domain(std::size_t index);
    void make_up_whitelist(std::size_t size);

    std::string api_key;
    int ttl = 0;
    int category_version = 0;
    std::map<std::string, std::pair<std::string, std::string>> categories;  // number: name, description
    Domains domains;
    int whitelist_version = 0;
    int exceptions_version = 0;
    Domains whitelist;
};

}  // namespace standin
