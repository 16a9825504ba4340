// The messages of the qx service.
#include "proto/json_formatter.h"
#include "proto/json_tree.h"
#include "support/log.h"

namespace morvik::proto {
namespace {

constexpr int qx_success = 0;
constexpr int qx_token_refused = -5007;
constexpr int qx_unsupported_media = -5002;

// Stores the "version" of a list unless it is the one held.
int get_new_version(const cJSON* result, int held, int& version) {
    int sent = 0;
    if (!json::get(result, "version", sent)) return codes::internal_failure;
    if (sent == held) return codes::version_unchanged;
    version = sent;
    return codes::ok;
}

bool get_paging(const cJSON* paginator, URL_queries_paginator_response_data& paging) {
    // A negative number wraps, which then fails the paging checks; clamped to 0 it might pass them.
    const auto get_count = [paginator](const char* key, std::uint32_t& count) {
        int number = 0;
        if (!json::get(paginator, key, number)) return false;
        count = static_cast<std::uint32_t>(number);
        return true;
    };

    URL_queries_paginator_response_data sent;
    if (!get_count("page", sent.page) || !get_count("size", sent.size) || !get_count("pageSize", sent.page_size) ||
        !get_count("total", sent.total)) {
        return false;
    }
    json::get(paginator, "hasNext", sent.has_next);
    paging = sent;
    return true;
}

}  // namespace

// Every answer is {"code", "message", "result"}. `steps` reads the "result" of a success.
template <class Steps>
int JSON_formatter::read_qx_answer(const std::string& answer, const Secrets& secrets, const char* complaint,
                                   Steps steps) const {
    const auto read_frame = [&](const cJSON* root) -> int {
        int service_code = 0;
        if (!json::get(root, "code", service_code)) return codes::internal_failure;

        const int code = qx_errcode_qx_morvik_error(service_code);
        if (code != codes::ok) {
            std::string message = "NULL";
            json::get(root, "message", message);
            MORVIK_LOG(ERROR) << "qx server categ_list request return " << service_code
                              << ", message: " << secrets.hide(message);
        }

        const cJSON* result = json::object_at(root, "result");
        if (result == nullptr) return codes::internal_failure;
        return code == codes::ok ? steps(result) : code;
    };
    return json::read(answer, read_frame, complaint);
}

int JSON_formatter::qx_errcode_qx_morvik_error(int service_code) const {
    switch (service_code) {
        case qx_success: return codes::ok;
        case qx_token_refused: return codes::unauthorized;
        case qx_unsupported_media: return codes::unsupported_media;
        default: return codes::internal_failure;
    }
}

int JSON_formatter::qx_serialize_queries_request(const std::vector<std::string>& urls, std::string& body) const {
    return json::write(body, json::Layout::compact, [&](cJSON* root) { return json::add(root, "urlList", urls); });
}

int JSON_formatter::qx_deserialize_queries_response(const std::string& answer, URL_queries_response_data& out,
                                                    const Secrets& secrets) const {
    return read_qx_answer(answer, secrets, json::bad_format,
                          [&](const cJSON* result) { return json::get_url_entries(result, "urlCategoryList", out); });
}

int JSON_formatter::qx_deserialize_categ_list_response(const std::string& answer, Categories_data& out,
                                                       const Secrets& secrets) const {
    const char* complaint = "Failed to deserialize qx response. Possible bad data or format";
    return read_qx_answer(answer, secrets, complaint, [&](const cJSON* result) {
        if (const int code = get_new_version(result, out.version, out.version); code != codes::ok) return code;
        const cJSON* categories = json::array_at(result, "categoryInfoList");
        if (categories == nullptr) return codes::internal_failure;

        bool well_formed = true;
        for (const cJSON* element : json::Children(categories)) {
            int num = 0;
            if (Category_details details; json::get(element, "num", num) && json::get_details(element, details)) {
                out.categories[num] = std::move(details);
            } else {
                well_formed = false;
            }
        }
        return json::code_of(well_formed);
    });
}

int JSON_formatter::qx_serialize_query_whitelist_categories_request(std::string& body, int version, unsigned int page,
                                                                    unsigned int page_size) const {
    return json::write(body, json::Layout::compact, [&](cJSON* root) {
        if (!json::add(root, "version", version)) return false;
        cJSON* paginator = cJSON_AddObjectToObject(root, "paginator");
        return json::add(paginator, "page", page) && json::add(paginator, "pageSize", page_size);
    });
}

int JSON_formatter::qx_deserialize_whitelist_categories_response(const std::string& answer,
                                                                 URL_queries_response_data& out,
                                                                 URL_queries_paginator_response_data& paging,
                                                                 int version, const Secrets& secrets) const {
    return read_qx_answer(answer, secrets, json::bad_format, [&](const cJSON* result) {
        if (const int code = get_new_version(result, version, out.version); code != codes::ok) return code;
        if (const int code = json::get_url_entries(result, "list", out); code != codes::ok) return code;
        return json::code_of(get_paging(json::object_at(result, "paginator"), paging));
    });
}

}  // namespace morvik::proto
