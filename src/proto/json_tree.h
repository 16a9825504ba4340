// The formatter's tools over cJSON: an owner for trees, typed members, and the frame of every reader and writer.
// Only the formatter's own source files include this.
#pragma once

#include <cjson/cJSON.h>
#include <morvik/codes.h>
#include <morvik/records.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace morvik::proto::json {

struct Delete_tree {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using Tree = std::unique_ptr<cJSON, Delete_tree>;

// Writing. A Tree is null when it could not be made.

inline Tree make(Tree tree) {
    return tree;
}

inline Tree make(bool value) {
    return Tree(cJSON_CreateBool(value ? 1 : 0));
}

template <class Number, class = std::enable_if_t<std::is_arithmetic_v<Number>>>
Tree make(Number value) {
    return Tree(cJSON_CreateNumber(static_cast<double>(value)));
}

// Refers to the text, which must outlive the tree: a stored list is megabytes long.
inline Tree make(const std::string& text) {
    return Tree(cJSON_CreateStringReference(text.c_str()));
}
Tree make(std::string&&) = delete;

template <class Value>
Tree make(const std::vector<Value>& values) {
    Tree array(cJSON_CreateArray());
    if (!array) return nullptr;
    for (const Value& value : values) {
        if (cJSON_AddItemToArray(array.get(), make(value).release()) == 0) return nullptr;
    }
    return array;
}

// `key` must be a literal. False when the object is null or the member cannot be made.
template <class Value>
bool add(cJSON* object, const char* key, Value&& value) {
    return object != nullptr && cJSON_AddItemToObjectCS(object, key, make(std::forward<Value>(value)).release()) != 0;
}

enum class Layout { compact, formatted };

// Appends the tree's text.
bool print(const cJSON* tree, Layout layout, std::string& text);

// The root object of a text; its failure is logged.
Tree make_root();

// Has `fill` add the members of a root object, and prints it into `text`.
int write(std::string& text, Layout layout, const std::function<bool(cJSON*)>& fill);

// Reading. Each `get` is false when the item is null or of another type. Fractions are dropped and a number out of
// range is clamped.

bool get(const cJSON* item, bool& value);
bool get(const cJSON* item, int& value);
bool get(const cJSON* item, std::uint32_t& value);
bool get(const cJSON* item, std::uint64_t& value);
bool get(const cJSON* item, std::string& value);
bool get(const cJSON* item, std::vector<int>& values);  // appends

template <class Value>
bool get(const cJSON* object, const char* key, Value& value) {
    return get(cJSON_GetObjectItem(object, key), value);
}

// The member under `key`; null when it is missing or of another type.
const cJSON* object_at(const cJSON* object, const char* key);
const cJSON* array_at(const cJSON* object, const char* key);

// The elements of an array or the members of an object, for a loop. Indexing would walk the list for each one.
class Children {
public:
    struct Iterator {
        const cJSON* operator*() const { return item; }
        void operator++() { item = item->next; }
        bool operator!=(const Iterator& other) const { return item != other.item; }
        const cJSON* item;
    };

    explicit Children(const cJSON* parent) : first(parent->child) {}
    Iterator begin() const { return {first}; }
    static Iterator end() { return {nullptr}; }

private:
    const cJSON* first;
};

constexpr int code_of(bool well_formed) {
    return well_formed ? codes::ok : codes::internal_failure;
}

// A result of a reader's steps: `read` turns it into codes::internal_failure without logging the complaint.
inline constexpr int refused_quietly = -1;

inline constexpr const char* bad_format = "Failed to deserialize response. Possible bad data or format";

// Parses `text` and gives the code of `steps` on its root. Logs `complaint` when that is a failure.
int read(const std::string& text, const std::function<int(const cJSON*)>& steps, const char* complaint = bad_format);

// Shapes that several texts have in common.

bool get_details(const cJSON* object, Category_details& details);

// Appends the {"url", "category", "ttl"} elements of the array under `key`. Gives a result for `read`.
int get_url_entries(const cJSON* object, const char* key, URL_queries_response_data& out);

}  // namespace morvik::proto::json
