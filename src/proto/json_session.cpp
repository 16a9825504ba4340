// The two session files and the qx cache list.
#include <string_view>

#include "proto/json_formatter.h"
#include "proto/json_tree.h"
#include "support/crypto.h"
#include "support/log.h"

namespace morvik::proto {
namespace {

// Part of the file format, not a secret: with another text every stored file fails its check.
constexpr std::string_view check_separator = "|morvik:categories|morvik:filter-lists";
static_assert(check_separator.size() == 38);

std::string check_value(const Protocol_cache_data& cache) {
    std::string text;
    text.reserve(cache.categories_json.size() + check_separator.size() + cache.filter_lists_json.size());
    return crypto::MD5(text.append(cache.categories_json).append(check_separator).append(cache.filter_lists_json));
}

// The fields of both files, in their order. Calls visit(object, key, field) for each until one fails.
template <class Cache, class Node, class Visit>
bool each_field(Service service, Cache& cache, Node* root, Node* init_data, Visit visit) {
    auto& settings = cache.init_data;
    // clang-format off
    return visit(init_data, "morvik_server", settings.morvik_server) &&
           visit(init_data, "cert_path", settings.cert_path) &&
           visit(init_data, "skip_cert_validation", settings.skip_cert_validation) &&
           (service == Service::qx ||
               (visit(init_data, "api_key", settings.api_key) &&
                visit(init_data, "user_guid", settings.user_guid) &&
                visit(init_data, "product", settings.product) &&
                visit(init_data, "product_version", settings.product_version) &&
                visit(init_data, "language", settings.language) &&
                visit(init_data, "platform", settings.platform))) &&
           visit(init_data, "conn_timeout", settings.conn_timeout) &&
           visit(init_data, "data_timeout", settings.data_timeout) &&
           visit(init_data, "use_qx_service", settings.use_qx_service) &&
           visit(root, "session_id", cache.session_id) &&
           visit(root, "categories_json", cache.categories_json) &&
           visit(root, "filter_lists_json", cache.filter_lists_json) &&
           visit(root, "filter_lists_update_time", cache.filter_lists_update_time);
    // clang-format on
}

bool add_fields(Service service, const Protocol_cache_data& cache, cJSON* root) {
    return each_field(service, cache, root, cJSON_AddObjectToObject(root, "init_data"),
                      [](cJSON* object, const char* key, const auto& field) { return json::add(object, key, field); });
}

bool get_fields(Service service, Protocol_cache_data& cache, const cJSON* root) {
    return each_field(service, cache, root, json::object_at(root, "init_data"),
                      [](const cJSON* object, const char* key, auto& field) { return json::get(object, key, field); });
}

bool passes_check(const Protocol_cache_data& cache, const cJSON* root) {
    std::string stored;
    if (!json::get(root, "MD5", stored)) return false;
    if (const std::string computed = check_value(cache); stored != computed) {
        MORVIK_LOG(ERROR) << "File MD5 check failed! Read form file:" << stored << " Calcuated:" << computed;
        return false;
    }
    MORVIK_LOG(DEBUG) << "File MD5 check passed!";
    return true;
}

bool print_entry(const URL_cache_data& entry, std::string& text) {
    const json::Tree element(cJSON_CreateObject());
    return json::add(element.get(), "url", entry.url) && json::add(element.get(), "category", entry.categories) &&
           json::add(element.get(), "ttl", entry.ttl) && json::print(element.get(), json::Layout::compact, text);
}

// A tree of the whole list would take ten times the memory of its text. So the list is printed without entries, and
// these are printed into its array one at a time.
bool print_cache_list(const URL_queries_response_data& whitelist, cJSON* root, std::string& text) {
    cJSON* result = cJSON_AddObjectToObject(root, "result");
    if (!json::add(result, "version", whitelist.version) || cJSON_AddArrayToObject(result, "urlWhiteList") == nullptr ||
        !json::print(root, json::Layout::compact, text)) {
        return false;
    }

    constexpr std::string_view closing = "]}}";
    text.resize(text.size() - closing.size());
    for (const URL_cache_data& entry : whitelist.cache_data) {
        if (text.back() != '[') text += ',';
        if (!print_entry(entry, text)) return false;
    }
    text += closing;
    return true;
}

}  // namespace

int JSON_formatter::serialize_protocol_cache(const Protocol_cache_data& cache, std::string& text) const {
    return json::write(text, json::Layout::formatted,
                       [&](cJSON* root) { return add_fields(Service::morvik, cache, root); });
}

int JSON_formatter::deserialize_protocol_cache(const std::string& text, Protocol_cache_data& cache) const {
    return json::read(text, [&](const cJSON* root) { return json::code_of(get_fields(Service::morvik, cache, root)); });
}

int JSON_formatter::qx_serialize_protocol_cache(const Protocol_cache_data& cache, std::string& text) const {
    const std::string check = check_value(cache);
    return json::write(text, json::Layout::formatted, [&](cJSON* root) {
        return add_fields(Service::qx, cache, root) && json::add(root, "MD5", check);
    });
}

int JSON_formatter::qx_deserialize_protocol_cache(const std::string& text, Protocol_cache_data& cache) const {
    return json::read(text, [&](const cJSON* root) {
        return json::code_of(get_fields(Service::qx, cache, root) && passes_check(cache, root));
    });
}

int JSON_formatter::qx_serialize_cache_filter_lists(const URL_queries_response_data& whitelist,
                                                    std::string& text) const {
    const json::Tree root = json::make_root();
    if (!root) return codes::internal_failure;

    std::string printed;
    if (!print_cache_list(whitelist, root.get(), printed)) {
        MORVIK_LOG(ERROR) << "Failed to generate Cache string!";
        return codes::internal_failure;
    }
    text = std::move(printed);
    return codes::ok;
}

int JSON_formatter::qx_deserialize_cache_filter_lists(URL_queries_response_data& whitelist,
                                                      const std::string& text) const {
    return json::read(text, [&](const cJSON* root) {
        const cJSON* result = json::object_at(root, "result");
        if (!json::get(result, "version", whitelist.version)) return codes::internal_failure;
        return json::get_url_entries(result, "urlWhiteList", whitelist);
    });
}

}  // namespace morvik::proto
