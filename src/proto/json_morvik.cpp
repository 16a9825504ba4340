// The messages of the MORVIK service.
#include "proto/json_formatter.h"
#include "proto/json_tree.h"
#include "support/text.h"

namespace morvik::proto {

cJSON* JSON_formatter::create_auth_metadata_object(const std::string& product, const std::string& product_version,
                                                   const std::string& language, const std::string& platform) const {
    json::Tree metadata(cJSON_CreateObject());
    const bool made = json::add(metadata.get(), "product", product) &&
                      json::add(metadata.get(), "product_version", product_version) &&
                      json::add(metadata.get(), "lang", language) && json::add(metadata.get(), "platform", platform);
    return made ? metadata.release() : nullptr;
}

int JSON_formatter::serialize_auth_request(const Authentication_data& auth, std::string& body) const {
    return json::write(body, json::Layout::compact, [&](cJSON* root) {
        return json::add(root, "key", auth.api_key) && json::add(root, "user_guid", auth.user_guid) &&
               json::add(root, "metadata",
                         json::Tree(create_auth_metadata_object(auth.product, auth.product_version, auth.language,
                                                                auth.platform)));
    });
}

int JSON_formatter::deserialize_auth_response(const std::string& answer, std::string& session_id) const {
    return json::read(answer, [&](const cJSON* root) { return json::code_of(json::get(root, "session", session_id)); });
}

std::string JSON_formatter::sole_session_id(const std::string& answer) const {
    const json::Tree root(cJSON_Parse(answer.c_str()));
    std::string session_id;
    json::get(root.get(), "session", session_id);
    cJSON_DeleteItemFromObject(root.get(), "session");
    return cJSON_HasObjectItem(root.get(), "session") ? "" : session_id;
}

int JSON_formatter::serialize_queries_request(const std::vector<std::string>& urls, std::string& body) const {
    return json::write(body, json::Layout::compact, [&](cJSON* root) { return json::add(root, "urls", urls); });
}

int JSON_formatter::deserialize_queries_response(const std::string& answer, URL_queries_response_data& out) const {
    return json::read(answer, [&](const cJSON* root) {
        if (!json::get(root, "cmv", out.version)) return codes::internal_failure;
        if (const int code = fill_url_cache_info(root, out.cache_data); code != codes::ok) return code;
        return fill_url_categories_info(root, out.categories);
    });
}

int JSON_formatter::fill_url_cache_info(const cJSON* root, std::vector<URL_cache_data>& cache_data) const {
    const cJSON* cache = json::object_at(root, "cache");
    if (cache == nullptr) return codes::internal_failure;

    for (const cJSON* member : json::Children(cache)) {
        URL_cache_data entry;
        entry.url = member->string;
        if (!json::get(member, "ttl", entry.ttl)) return codes::internal_failure;
        const cJSON* numbers = json::array_at(member, "c");
        if (numbers != nullptr && !json::get(numbers, entry.categories)) return codes::internal_failure;
        cache_data.push_back(std::move(entry));
    }
    return codes::ok;
}

int JSON_formatter::fill_url_categories_info(const cJSON* root, std::vector<std::vector<int>>& categories) const {
    const cJSON* lists = json::array_at(root, "categories");
    if (lists == nullptr) return codes::internal_failure;

    for (const cJSON* list : json::Children(lists)) {
        std::vector<int> numbers;
        if (!json::get(list, numbers)) return codes::internal_failure;
        categories.push_back(std::move(numbers));
    }
    return codes::ok;
}

int JSON_formatter::deserialize_categ_list_response(const std::string& answer, Categories_data& out) const {
    return json::read(answer, [&](const cJSON* root) {
        const cJSON* categories = json::object_at(root, "categories");
        if (!json::get(root, "cmv", out.version) || categories == nullptr) return codes::internal_failure;

        bool well_formed = true;
        for (const cJSON* member : json::Children(categories)) {
            if (Category_details details; json::get_details(member, details)) {
                out.categories[text::to_int(member->string)] = std::move(details);
            } else {
                well_formed = false;
            }
        }
        return json::code_of(well_formed);
    });
}

int JSON_formatter::deserialize_filters_list_response(const std::string& answer, Filter_lists_data& out) const {
    return json::read(answer, [&](const cJSON* root) {
        if (const int code = fill_filters_list_info(root, "exceptions", out.exceptions); code != codes::ok) return code;
        return fill_filters_list_info(root, "whitelist", out.whitelist);
    });
}

int JSON_formatter::fill_filters_list_info(const cJSON* root, const std::string& key, Filter_list_info& list) const {
    const cJSON* object = json::object_at(root, key.c_str());
    const cJSON* lines = json::array_at(object, "data");
    if (!json::get(object, "version", list.version) || !json::get(object, "md5", list.md5) || lines == nullptr) {
        return codes::internal_failure;
    }

    bool well_formed = true;
    for (const cJSON* element : json::Children(lines)) {
        if (std::string line; json::get(element, line)) {
            list.data.push_back(std::move(line));
        } else {
            well_formed = false;
        }
    }
    return json::code_of(well_formed);
}

}  // namespace morvik::proto
