#include "proto/json_tree.h"

#include <algorithm>
#include <limits>

#include "support/log.h"

namespace morvik::proto::json {
namespace {

template <class Unsigned>
bool get_unsigned(const cJSON* item, Unsigned& value) {
    if (!cJSON_IsNumber(item)) return false;
    constexpr Unsigned largest = std::numeric_limits<Unsigned>::max();
    const double number = std::max(item->valuedouble, 0.0);
    value = number >= static_cast<double>(largest) ? largest : static_cast<Unsigned>(number);
    return true;
}

}  // namespace

bool print(const cJSON* tree, Layout layout, std::string& text) {
    const std::unique_ptr<char, void (*)(void*)> printed(
        layout == Layout::formatted ? cJSON_Print(tree) : cJSON_PrintUnformatted(tree), cJSON_free);
    if (printed) text += printed.get();
    return printed != nullptr;
}

Tree make_root() {
    Tree root(cJSON_CreateObject());
    if (!root) MORVIK_LOG(ERROR) << "Failed to prepare JSON generator";
    return root;
}

int write(std::string& text, Layout layout, const std::function<bool(cJSON*)>& fill) {
    const Tree root = make_root();
    if (!root) return codes::out_of_memory;

    std::string printed;
    if (!fill(root.get()) || !print(root.get(), layout, printed)) {
        MORVIK_LOG(ERROR) << "Failed to generate Json request";
        return codes::internal_failure;
    }
    text = std::move(printed);
    return codes::ok;
}

bool get(const cJSON* item, bool& value) {
    if (!cJSON_IsBool(item)) return false;
    value = cJSON_IsTrue(item);
    return true;
}

bool get(const cJSON* item, int& value) {
    if (!cJSON_IsNumber(item)) return false;
    value = item->valueint;
    return true;
}

bool get(const cJSON* item, std::uint32_t& value) {
    return get_unsigned(item, value);
}

bool get(const cJSON* item, std::uint64_t& value) {
    return get_unsigned(item, value);
}

bool get(const cJSON* item, std::string& value) {
    if (!cJSON_IsString(item)) return false;
    value = item->valuestring;
    return true;
}

bool get(const cJSON* item, std::vector<int>& values) {
    if (!cJSON_IsArray(item)) return false;
    for (const cJSON* element : Children(item)) {
        if (!cJSON_IsNumber(element)) return false;
        values.push_back(element->valueint);
    }
    return true;
}

const cJSON* object_at(const cJSON* object, const char* key) {
    const cJSON* member = cJSON_GetObjectItem(object, key);
    return cJSON_IsObject(member) ? member : nullptr;
}

const cJSON* array_at(const cJSON* object, const char* key) {
    const cJSON* member = cJSON_GetObjectItem(object, key);
    return cJSON_IsArray(member) ? member : nullptr;
}

int read(const std::string& text, const std::function<int(const cJSON*)>& steps, const char* complaint) {
    const Tree root(cJSON_Parse(text.c_str()));
    if (!root) {
        MORVIK_LOG(ERROR) << "Failed to prepare JSON parser";
        return codes::internal_failure;
    }

    const int code = steps(root.get());
    if (code == refused_quietly) return codes::internal_failure;
    if (code != codes::ok && code != codes::version_unchanged) MORVIK_LOG(ERROR) << complaint;
    return code;
}

bool get_details(const cJSON* object, Category_details& details) {
    return get(object, "name", details.name) && get(object, "description", details.description);
}

int get_url_entries(const cJSON* object, const char* key, URL_queries_response_data& out) {
    const cJSON* entries = array_at(object, key);
    if (entries == nullptr) return codes::internal_failure;

    bool well_formed = true;
    for (const cJSON* element : Children(entries)) {
        URL_cache_data entry;
        const cJSON* numbers = array_at(element, "category");
        int ttl = 0;
        if (!get(element, "url", entry.url) || numbers == nullptr || !get(element, "ttl", ttl)) {
            well_formed = false;
            continue;
        }
        if (!get(numbers, entry.categories)) return refused_quietly;

        entry.ttl = static_cast<std::uint64_t>(std::max(ttl, 0));  // a negative one must not become forever
        out.categories.push_back(entry.categories);
        out.cache_data.push_back(std::move(entry));
    }
    return code_of(well_formed);
}

}  // namespace morvik::proto::json
