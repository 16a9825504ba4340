// The four list downloads: served from the session file or fetched, and then stored there.
#include <morvik/codes.h>

#include <utility>

#include "proto/protocol.h"
#include "support/base64.h"
#include "support/fs.h"
#include "support/log.h"
#include "support/platform.h"

namespace morvik::proto {

struct List_kind {
    std::string Protocol_cache_data::*text;
    bool dated;        // filter_lists_update_time belongs to it
    const char* name;  // as log lines call it
    Save_lines save_lines;
    Save_lines qx_save_lines;
    const char* qx_text_name;
    const char* qx_name;
};

namespace {

constexpr std::uint32_t whitelist_page_size = 1000;

constexpr List_kind category_list = {
    &Protocol_cache_data::categories_json,
    false,
    "categories",
    {"Could create the MORVIK protocol cache JSON(categories)", nullptr,
     "Could serialize the MORVIK protocol cache JSON(categories)"},
    {"Could create the MORVIK protocol cache JSON(categories)", "Ready to write new categories list to ",
     "Could serialize the QX MORVIK protocol cache JSON(categories)"},
    "categories_json",
    "category list",
};

constexpr List_kind filter_lists = {
    &Protocol_cache_data::filter_lists_json,
    true,
    "filter lists",
    {"Could create the MORVIK protocol cache JSON(filter lists)", nullptr,
     "Could serialize the MORVIK protocol cache JSON(filter lists)"},
    {"Couldn't create the MORVIK protocol cache JSON(filter lists)",
     "Ready to write new whitelist aned their categories to ",
     "Couldn't serialize the MORVIK protocol cache JSON(filter lists)"},
    "filter_lists_json",
    "whitelist",
};

bool paging_is_sound(const URL_queries_paginator_response_data& paging, std::uint32_t page_index, std::size_t entries) {
    const auto check = [](bool holds, const char* what, const char* field, std::size_t sent, const char* own_name,
                          std::size_t own) {
        if (!holds) {
            MORVIK_LOG(ERROR) << "paginator " << what << " wrong! query_paginator_response." << field << "=" << sent
                              << " " << own_name << "=" << own;
        }
        return holds;
    };

    constexpr std::uint32_t full = whitelist_page_size;
    if (paging.has_next) {
        return check(paging.size == full, "size", "size", paging.size, "page_size", full) &&
               check(paging.page_size == full, "page_size", "page_size", paging.page_size, "page_size", full) &&
               check(paging.page == page_index + 1, "page", "page", paging.page, "page_index", page_index);
    }
    return check(paging.size <= full, "last page size", "size", paging.size, "page_size", full) &&
           check(paging.page == page_index, "last page index", "page", paging.page, "page_index", page_index) &&
           check(paging.total == entries, "total", "total", paging.total, "resp_data.cache_data.size()", entries);
}

}  // namespace

// Gives the reader's code, or nothing when the stored list was no good: it is then dropped and `out` is untouched.
// The caller holds cache_mutex.
template <class Record, class Read>
std::optional<int> Protocol::serve_stored(const List_kind& list, Record& out, Read read) {
    Record record = out;
    std::string text;
    if (!base64::decode(cache_data.*list.text, text)) {
        MORVIK_LOG(ERROR) << "Could not decode the " << list.name << " cache JSON";
    } else if (const int code = read(text, record); code == codes::ok || code == codes::version_unchanged) {
        out = std::move(record);
        return code;
    }
    (cache_data.*list.text).clear();
    return std::nullopt;
}

// The caller holds cache_mutex.
int Protocol::store(Service service, const List_kind& list, std::string text, std::uint64_t start_ms) {
    if (!base64::encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), cache_data.*list.text)) {
        MORVIK_LOG(ERROR) << "Could not encode the " << list.name << " cache JSON";
    }
    std::string().swap(text);  // its memory is wanted for the text of the file
    if (list.dated) cache_data.filter_lists_update_time = start_ms;
    return save_session(service, service == Service::qx ? list.qx_save_lines : list.save_lines);
}

// The MORVIK service. Its downloads carry no session and are not repeated.

template <class Record, class Read>
int Protocol::download(const List_kind& list, const std::string& path, bool& first_call, Record& out, Read read) {
    const Access access = current_access();
    const std::uint64_t start_ms = time::time_now_msec();
    const thread::Mutex_guard guard(cache_mutex);

    // A stored time that lies in the future wraps around, and so counts as old.
    const bool too_old =
        list.dated && start_ms - cache_data.filter_lists_update_time > Protocol_cache_data::filter_lists_validity_ms;
    if (std::exchange(first_call, false) && !too_old && !(cache_data.*list.text).empty()) {
        if (const auto code = serve_stored(list, out, read)) return *code;
    }

    std::string answer;
    int code = curl_connector.communicate(access.server + path, CURL_connector::HTTP_method::GET, "", answer, {},
                                          secrets_of(access));
    if (code == codes::ok) code = read(answer, out);
    // Stored only once it has been read: a bad answer kept here would be served to every later start.
    return code == codes::ok ? store(Service::morvik, list, std::move(answer), start_ms) : code;
}

int Protocol::query_categories_list(Categories_data& out) {
    static bool categories_first_call = true;
    MORVIK_LOG(INFO) << "Retrieving categories list from the MORVIK server...";
    return download(category_list, "/api/categories?locale=" + auth_data.language + "&include=both",
                    categories_first_call, out, [this](const std::string& text, Categories_data& record) {
                        return json_formatter.deserialize_categ_list_response(text, record);
                    });
}

int Protocol::query_filters_lists(int wlv, int exv, Filter_lists_data& data) {
    static bool filter_lists_first_call = true;
    MORVIK_LOG(INFO) << "Retrieving whitelist and exceptions list from the MORVIK server...";
    return download(filter_lists, "/api/update?wlv=" + std::to_string(wlv) + "&exv=" + std::to_string(exv),
                    filter_lists_first_call, data, [this](const std::string& text, Filter_lists_data& record) {
                        return json_formatter.deserialize_filters_list_response(text, record);
                    });
}

// The qx service. No lock is held across its requests.

// The result of a call that the stored list or the back-off settles; nothing when the cloud is to be asked.
template <class Record, class Read, class Download>
std::optional<int> Protocol::qx_serve_locally(const List_kind& list, Retry_state& retry, Record& out, Read read,
                                              Download download_newer) {
    std::optional<int> code;
    if (retry.use_cached_once.exchange(false)) {
        const thread::Mutex_guard guard(cache_mutex);
        if (!(cache_data.*list.text).empty()) {
            MORVIK_LOG(DEBUG) << "Find available " << list.qx_text_name
                              << " in qx cached_session data, skip query from cloud only this time!";
            code = serve_stored(list, out, read);
        }
    }

    // The stored list stands unless a newer one arrives whole, so the engine can start without a network.
    if (Record newer; code == codes::ok && download_newer(out.version, newer) == codes::ok) out = std::move(newer);
    if (code) return code;

    MORVIK_LOG(DEBUG) << "query " << list.qx_name << " from cloud!";
    if (is_backing_off(retry)) return codes::too_many_requests;
    return std::nullopt;
}

int Protocol::qx_query_categories_list(Categories_data& out) {
    MORVIK_LOG(INFO) << "Retrieving categories list from the quorvex server...";
    const auto read_stored = [this](const std::string& text, Categories_data& record) {
        return json_formatter.qx_deserialize_categ_list_response(text, record);
    };
    const auto download_newer = [this](int version, Categories_data& record) {
        record.version = version;
        return qx_query_categories_list(record);
    };
    if (const auto code = qx_serve_locally(category_list, categories_retry, out, read_stored, download_newer)) {
        return *code;
    }

    const Access access = current_access();
    const std::string body = "{\"version\":" + std::to_string(out.version) + "}";
    std::string answer;
    int code = qx_request_list(access, "/v1/url-library/get-category", body, answer);
    if (code == codes::ok) code = json_formatter.qx_deserialize_categ_list_response(answer, out, secrets_of(access));
    if (code == codes::version_unchanged) return qx_unchanged(category_list, categories_retry);
    if (code != codes::ok) {
        return qx_handle_failure(code, categories_retry, access, [&] { return qx_query_categories_list(out); });
    }

    MORVIK_LOG(DEBUG) << "category list update to version: " << out.version;
    return qx_store(category_list, categories_retry, std::move(answer), 0);
}

int Protocol::qx_query_whitelist_categories(int version, URL_queries_response_data& out) {
    MORVIK_LOG(INFO) << "Retrieving whitelist and their categories from the QX server...";
    const auto read_stored = [this](const std::string& text, URL_queries_response_data& record) {
        return json_formatter.qx_deserialize_cache_filter_lists(record, text);
    };
    const auto download_newer = [this](int held, URL_queries_response_data& record) {
        return qx_query_whitelist_categories(held, record);
    };
    if (const auto code = qx_serve_locally(filter_lists, whitelist_retry, out, read_stored, download_newer)) {
        return *code;
    }

    const Access access = current_access();
    const std::uint64_t start_ms = time::time_now_msec();
    int code = qx_fetch_pages(access, version, out);
    if (code == codes::version_unchanged) return qx_unchanged(filter_lists, whitelist_retry);
    if (code != codes::ok) {
        return qx_handle_failure(code, whitelist_retry, access, [&] {
            out = {};  // the pages read before the refusal come again
            return qx_query_whitelist_categories(version, out);
        });
    }

    std::string text;
    code = json_formatter.qx_serialize_cache_filter_lists(out, text);
    return code == codes::ok ? qx_store(filter_lists, whitelist_retry, std::move(text), start_ms) : code;
}

int Protocol::qx_fetch_pages(const Access& access, int version, URL_queries_response_data& out) const {
    int first_version = 0;
    for (std::uint32_t page_index = 0;; ++page_index) {
        std::string body;
        std::string answer;
        URL_queries_paginator_response_data paging;
        int code = json_formatter.qx_serialize_query_whitelist_categories_request(body, version, page_index,
                                                                                  whitelist_page_size);
        if (code == codes::ok) code = qx_request_list(access, "/v1/url-library/get-whitelist", body, answer);
        if (code != codes::ok) return code;

        code = json_formatter.qx_deserialize_whitelist_categories_response(answer, out, paging, version,
                                                                           secrets_of(access));
        if (code != codes::ok) return code;
        if (page_index == 0) first_version = out.version;
        if (out.version != first_version) {
            MORVIK_LOG(ERROR) << "paginator version wrong! resp_data.version=" << out.version
                              << " first_version=" << first_version;
            return codes::internal_failure;
        }
        if (!paging_is_sound(paging, page_index, out.cache_data.size())) return codes::internal_failure;
        if (!paging.has_next) return codes::ok;
    }
}

int Protocol::qx_request_list(const Access& access, const char* path, const std::string& body,
                              std::string& answer) const {
    const int code = qx_post(access, path, body, answer);
    // The transport's 3 is a failure, and must not pass for codes::version_unchanged.
    return code == codes::transport_not_started ? codes::internal_failure : code;
}

int Protocol::qx_unchanged(const List_kind& list, Retry_state& retry) {
    end_back_off(retry);
    MORVIK_LOG(DEBUG) << "Same " << list.qx_name << " version!, no need to update!";
    return codes::version_unchanged;
}

int Protocol::qx_store(const List_kind& list, Retry_state& retry, std::string text, std::uint64_t start_ms) {
    const thread::Mutex_guard guard(cache_mutex);
    if (const int code = store(Service::qx, list, std::move(text), start_ms); code != codes::ok) return code;

    const int result = fs::write_to_partition(platform::qx_session_file, platform::qx_partition);
    if (result != 0) {
        MORVIK_LOG(ERROR) << "QX MORVIK protocol cache JSON(" << list.name << ") write to " << platform::qx_session_file
                          << " success, but fail to save to partition " << platform::qx_partition;
    }
    // A bad flash must not stop classification; a system that cannot run a shell has failed.
    if (result == fs::not_run) return codes::internal_failure;

    end_back_off(retry);
    return codes::ok;
}

}  // namespace morvik::proto
