// The process's one client of the cloud services: sessions, URL queries and list downloads.
//
// Any number of threads may query and download at once. initialize and release run while none does.
// Lock order: auth_mutex, the lock of `authenticated`, the lock of `session`. cache_mutex is taken alone or under
// auth_mutex; only initialize takes another of these under it.
#pragma once

#include <morvik/records.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "proto/curl_connector.h"
#include "proto/json_formatter.h"
#include "proto/protocol_cache_data.h"
#include "proto/records.h"
#include "support/thread.h"
#include "support/time.h"

namespace morvik::proto {

// The back-off of one qx list.
struct Retry_state {
    std::atomic<unsigned long long> retry_after_ms = 0;  // wall clock; earlier requests are refused locally
    std::atomic<int> unauthorized_count = 0;             // refusals in a row
    std::atomic<bool> use_cached_once = true;            // the next call may be served from the session file
};

// The current back-off interval in seconds, common to both qx lists; 0 when none runs.
inline std::atomic<unsigned int> qx_update_time_interval = 0;

// What the log says when the session file is saved, which depends on the occasion.
struct Save_lines {
    const char* not_made;
    const char* ready;  // followed by the path; may be null
    const char* not_written;
};

// What differs between the category list and the filter lists.
struct List_kind;

class Protocol {
public:
    static Protocol* instance();

    // Takes up the session file if it fits the settings. Sends no request. After a failure nothing is held.
    int initialize(const MORVIK_init_data& init);
    void release();

    // Authenticate when needed. A refused query is repeated once, after authenticating again.
    int query_urls(const std::vector<std::string>& urls, URL_queries_response_data& resp);
    int qx_query_urls(const std::vector<std::string>& urls, URL_queries_response_data& resp);

    // The first call of each in the process may be served from the session file. Use the record only on codes::ok.
    int query_categories_list(Categories_data& out);
    int query_filters_lists(int wlv, int exv, Filter_lists_data& data);

    // The first call of each after a start may be served from the session file, and then asks for a newer version.
    // codes::version_unchanged: the version held (`out.version`, `version`) is current.
    // After a failure, calls are refused with codes::too_many_requests for a growing time.
    int qx_query_categories_list(Categories_data& out);
    int qx_query_whitelist_categories(int version, URL_queries_response_data& out);

private:
    // Where requests go and under which session id or token, as of one moment.
    struct Access {
        std::string server;
        std::string session;
    };
    using Query = std::function<int()>;

    Protocol() = default;

    // Start and the session files (protocol.cpp). The last three want cache_mutex held.
    bool restore_session(const MORVIK_init_data& init);
    bool load_session_file(const MORVIK_init_data& init);
    bool qx_load_session_file(const MORVIK_init_data& init);
    int save_session(Service service, const Save_lines& lines);

    // Authentication (protocol_auth.cpp).
    int try_authenticate();
    int qx_try_authenticate();
    int authenticate_alone(Service service);
    int authenticate(std::string& session_id);
    int qx_get_token_url(std::string& token, std::string& url);
    int renew_authorization(Service service, const std::string& refused_session);
    void set_access(const Access& access);
    Access current_access() const;

    // Requests and URL queries (protocol_queries.cpp).
    int qx_post(const Access& access, const char* path, const std::string& body, std::string& answer) const;
    Secrets secrets_of(const Access& access) const;
    int query_authorized(Service service, const Query& query);
    int query_urls_internal(const std::vector<std::string>& urls, URL_queries_response_data& resp);
    int qx_query_urls_internal(const std::vector<std::string>& urls, URL_queries_response_data& resp);

    // List downloads (protocol_lists.cpp).
    template <class Record, class Read>
    std::optional<int> serve_stored(const List_kind& list, Record& out, Read read);
    int store(Service service, const List_kind& list, std::string text, std::uint64_t start_ms);
    template <class Record, class Read>
    int download(const List_kind& list, const std::string& path, bool& first_call, Record& out, Read read);
    template <class Record, class Read, class Download>
    std::optional<int> qx_serve_locally(const List_kind& list, Retry_state& retry, Record& out, Read read,
                                        Download download_newer);
    int qx_request_list(const Access& access, const char* path, const std::string& body, std::string& answer) const;
    int qx_fetch_pages(const Access& access, int version, URL_queries_response_data& out) const;
    static int qx_unchanged(const List_kind& list, Retry_state& retry);
    int qx_store(const List_kind& list, Retry_state& retry, std::string text, std::uint64_t start_ms);

    // The back-off of the qx lists (protocol_backoff.cpp).
    static bool is_backing_off(const Retry_state& retry);
    static void start_back_off(Retry_state& retry);
    static void end_back_off(Retry_state& retry);
    static unsigned int add_retry_time_interval();
    static void reset_retry_time_interval();
    int qx_handle_failure(int code, Retry_state& retry, const Access& access, const Query& repeat);

    CURL_connector curl_connector;
    JSON_formatter json_formatter;
    Authentication_data auth_data;   // `server` is guarded by the lock of `authenticated`
    Protocol_cache_data cache_data;  // guarded by cache_mutex; mirrors the session file
    Retry_state categories_retry;
    Retry_state whitelist_retry;
    thread::RW_lock_varable<bool> authenticated;
    thread::RW_lock_varable<std::string> session;  // the session id or the token: both services share one
    std::atomic<bool> token_refused = false;       // the token file is still to be removed
    thread::Mutex auth_mutex;
    thread::Mutex cache_mutex;
    std::uint32_t auth_wait_timeout_ms = time::sec_to_msec(5);
    bool initialized = false;
};

}  // namespace morvik::proto
