#include "proto/curl_connector.h"

#include <curl/curl.h>
#include <morvik/codes.h>

#include <memory>
#include <utility>

#include "support/log.h"

namespace morvik::proto {
namespace {

constexpr long dns_cache_timeout_sec = 600;
constexpr long verify_host_name = 2;

void lock_shared_data(CURL* /*easy*/, curl_lock_data /*data*/, curl_lock_access /*access*/, void* mutex) {
    static_cast<thread::Mutex*>(mutex)->lock();
}

void unlock_shared_data(CURL* /*easy*/, curl_lock_data /*data*/, void* mutex) {
    static_cast<thread::Mutex*>(mutex)->unlock();
}

std::size_t write_response_callback(char* bytes, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(bytes, size * count);
    return size * count;
}

// One request, with the libcurl resources it needs. After the first step that fails the others do nothing.
class Transfer {
public:
    bool is_prepared() const { return easy != nullptr; }

    template <class Value>
    void set(CURLoption option, Value value) {
        if (result == CURLE_OK) result = curl_easy_setopt(easy.get(), option, value);
    }

    template <class Value>
    void set_if_possible(CURLoption option, Value value) {
        curl_easy_setopt(easy.get(), option, value);
    }

    void allow_https_only() {
#if CURL_AT_LEAST_VERSION(7, 85, 0)
        set(CURLOPT_PROTOCOLS_STR, "https");
#else
        set(CURLOPT_PROTOCOLS, long{CURLPROTO_HTTPS});
#endif
    }

    void set_headers(const std::vector<std::string>& extra_lines) {
        add_header("Content-type: application/json");
        for (const std::string& line : extra_lines) add_header(line.c_str());
        set(CURLOPT_HTTPHEADER, headers.get());
    }

    // Sets `status` only when an answer came.
    CURLcode perform(long& status) {
        if (result == CURLE_OK) result = curl_easy_perform(easy.get());
        if (result == CURLE_OK) curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        return result;
    }

private:
    void add_header(const char* line) {
        if (result != CURLE_OK) return;
        curl_slist* const list = curl_slist_append(headers.get(), line);
        if (list == nullptr) result = CURLE_FAILED_INIT;
        if (!headers) headers.reset(list);  // the head of a list stays the same as it grows
    }

    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers{nullptr, curl_slist_free_all};
    std::unique_ptr<CURL, void (*)(CURL*)> easy{curl_easy_init(), curl_easy_cleanup};
    CURLcode result = CURLE_OK;
};

}  // namespace

int CURL_connector::initialize() {
    if (const int code = curl_error_to_morvik_error(curl_global_init(CURL_GLOBAL_ALL)); code != codes::ok) {
        MORVIK_LOG(ERROR) << "Failed to initialize CURL";
        return code;
    }
    if (share_mutex.initialize() != 0) {
        curl_global_cleanup();
        return codes::internal_failure;
    }

    // Unchecked: without the share every transfer just resolves its host itself.
    CURLSH* const share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_shared_data);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_shared_data);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &share_mutex);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    share_handle = share;
    return codes::ok;
}

void CURL_connector::release() {
    curl_share_cleanup(static_cast<CURLSH*>(std::exchange(share_handle, nullptr)));
    share_mutex.release();
    curl_global_cleanup();
}

int CURL_connector::communicate(const std::string& url, HTTP_method method, const std::string& data,
                                std::string& response, const std::vector<std::string>& headers,
                                const Secrets& secrets) const {
    std::string body;
    Transfer transfer;
    if (!transfer.is_prepared()) {
        MORVIK_LOG(ERROR) << "Failed to prepare curl";
        return codes::out_of_memory;
    }
    MORVIK_LOG(DEBUG) << "Request URL: '" << secrets.hide(url) << "' Data: '" << secrets.hide(data) << "'";

    transfer.set_if_possible(CURLOPT_SHARE, share_handle);
    transfer.set_if_possible(CURLOPT_DNS_CACHE_TIMEOUT, dns_cache_timeout_sec);
    // Nobody has validated a base URL from the token file, and the token must not travel in the clear.
    transfer.allow_https_only();
    transfer.set(CURLOPT_WRITEFUNCTION, write_response_callback);
    transfer.set(CURLOPT_URL, url.c_str());
    transfer.set(CURLOPT_CAINFO, certificate_path.c_str());
    transfer.set(CURLOPT_SSL_VERIFYPEER, skip_cert_validation ? 0L : 1L);
    transfer.set(CURLOPT_SSL_VERIFYHOST, verify_host_name);
    transfer.set(CURLOPT_NOSIGNAL, 1L);
    transfer.set(CURLOPT_NOPROGRESS, 1L);
    transfer.set(CURLOPT_CONNECTTIMEOUT_MS, connection_timeout);
    transfer.set(CURLOPT_TIMEOUT_MS, data_timeout);
    transfer.set(CURLOPT_WRITEDATA, &body);
    transfer.set(CURLOPT_CUSTOMREQUEST, method == HTTP_method::GET ? "GET" : "POST");
    transfer.set_headers(headers);
    transfer.set(CURLOPT_POSTFIELDS, data.c_str());

    long status = 0;
    const CURLcode result = transfer.perform(status);
    if (result == CURLE_OK) {
        response = std::move(body);
        MORVIK_LOG(DEBUG) << "Response: '" << secrets.hide_in_answer(response) << "'";
    }

    const int code = result == CURLE_OK ? http_code_to_morvik_error(status) : curl_error_to_morvik_error(result);
    // A refusal is routine: the caller authenticates again.
    if (code != codes::ok && code != codes::unauthorized) {
        MORVIK_LOG(ERROR) << "Communication with MORVIK server failed with error code: " << code
                          << ". HTTP response code: " << status << ". CURL return code: " << result;
    }
    return code;
}

int CURL_connector::curl_error_to_morvik_error(int curl_result) const {
    switch (curl_result) {
        case CURLE_OK: return codes::ok;
        case CURLE_FAILED_INIT: return codes::transport_not_started;
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION: return codes::invalid_argument;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT: return codes::connection_failed;
        case CURLE_OUT_OF_MEMORY: return codes::out_of_memory;
        case CURLE_OPERATION_TIMEDOUT: return codes::timeout;
        case CURLE_RECV_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: return codes::tls_failure;
        default: return codes::transport_failure;
    }
}

int CURL_connector::http_code_to_morvik_error(long status) const {
    switch (status) {
        case 200: return codes::ok;
        case 400: return codes::bad_request;
        case 401: return codes::unauthorized;
        case 404: return codes::not_found;
        case 405: return codes::method_not_allowed;
        case 413: return codes::payload_too_large;
        case 415: return codes::unsupported_media;
        case 429: return codes::too_many_requests;
        default: return codes::unexpected_status;
    }
}

}  // namespace morvik::proto
