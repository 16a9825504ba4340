/*
 * Reads a catalogue from JSON and can replace its whitelist with generated entries whose names a
 * caller can rebuild by index.
 */
#include "catalogue.h"

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>

namespace standin {

// Without defaults, so a key that the file lacks makes load throw.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Catalogue, api_key, ttl, category_version, categories, domains, whitelist_version,
                                   exceptions_version, whitelist)

Catalogue Catalogue::load(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path);
    return nlohmann::json::parse(file).get<Catalogue>();
}

// Names like "cloud4711.example", of 11 to 19 characters as real ones are.
std::string Catalogue::made_up_domain(std::size_t index) {
    // Index 8 gives words[3] and "cloud8.example"; the number keeps the names distinct.
    constexpr std::array words = {"tv", "web", "news", "cloud", "market"};
    return words[index % words.size()] + std::to_string(index) + ".example";
}

void Catalogue::make_up_whitelist(std::size_t size) {
    whitelist.clear();
    for (std::size_t i = 0; i < size; ++i) whitelist[made_up_domain(i)] = {12};
}

}  // namespace standin
