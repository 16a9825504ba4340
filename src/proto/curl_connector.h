// The HTTPS transport: one request, one answer, one code. It knows nothing of the messages and never retries.
//
// Any number of threads may communicate at once. initialize, the setters and release run while none does.
#pragma once

#include <string>
#include <vector>

#include "proto/secrets.h"
#include "support/thread.h"

namespace morvik::proto {

class CURL_connector {
public:
    enum class HTTP_method { GET, POST };

    // After a failure nothing is held and release must not be called.
    int initialize();
    void release();

    void set_certificate_path(const std::string& path) { certificate_path = path; }
    void set_skip_cert_validation(bool skip) { skip_cert_validation = skip; }
    void set_connection_timeout(long ms) { connection_timeout = ms; }
    void set_data_timeout(long ms) { data_timeout = ms; }

    // `headers` are whole header lines. `response` gets the body of any answer, whatever its status, and stays as it
    // was when none came. `secrets` are left out of the DEBUG lines.
    int communicate(const std::string& url, HTTP_method method, const std::string& data, std::string& response,
                    const std::vector<std::string>& headers, const Secrets& secrets = {}) const;

    int curl_error_to_morvik_error(int curl_result) const;
    int http_code_to_morvik_error(long status) const;

private:
    std::string certificate_path;
    bool skip_cert_validation = false;
    long connection_timeout = 0;
    long data_timeout = 0;
    void* share_handle = nullptr;  // libcurl's DNS cache, common to all transfers
    thread::Mutex share_mutex;
};

}  // namespace morvik::proto
