// One filter list. It has no lock: its owner locks.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace morvik::core {

class Filter_list {
public:
    explicit Filter_list(bool has_content_classification) : content_classification(has_content_classification) {}
    virtual ~Filter_list() = default;

    int get_version() const { return version; }
    void set_version(int new_version) { version = new_version; }

    std::map<std::string, int> get_categ_list() const { return categ_list; }
    void set_categ_list(std::map<std::string, int> list) { categ_list = std::move(list); }

    bool has_content_classification() const { return content_classification; }

    // On a miss `categories` is untouched.
    bool get_categories(const std::string& domain, std::vector<int>& categories) const {
        const auto entry = content_list.find(domain);
        if (entry == content_list.end()) return false;
        categories = entry->second;
        return true;
    }

    void clear_content_list() { content_list.clear(); }
    void remove_content_list_item(const std::string& domain) { content_list.erase(domain); }
    void add_content_list_item(const std::string& domain, std::vector<int> categories) {
        content_list[domain] = std::move(categories);
    }

private:
    std::map<std::string, int> categ_list;                 // the numbers of the list lines, for the MD5 check only
    std::map<std::string, std::vector<int>> content_list;  // what lookups read
    int version = 0;                                       // 0: no list
    bool content_classification;                           // whether content_list is kept
};

}  // namespace morvik::core
