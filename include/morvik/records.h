// The plain values that callers, the engine and the cloud client exchange. None has a lock or checks itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvik {

// The settings of MORVIK::initialize. With use_qx_service set, only morvik_server is validated.
struct MORVIK_init_data {
    std::string morvik_server;          // "https://...": letters, digits and ":/.-"
    std::string cert_path;              // absolute path of the CA file that verifies the server
    bool skip_cert_validation = false;  // accept any certificate chain; with mbedTLS, any host name too
    bool use_filter_lists = false;      // keep the whitelist, updated by a thread every 16 to 24 hours
    bool use_cache = false;             // keep cloud answers for their time to live

    // For the MORVIK service only.
    std::string api_key;          // 32 hexadecimal digits
    std::string user_guid;        // UUID text, 8-4-4-4-12
    std::string product;          // 1 to 40 letters, digits and "()-_.&"
    std::string product_version;  // dotted digits, at most 20 characters
    std::string language;         // two lowercase letters: the language of the category names
    std::string platform;         // 1 to 255 lowercase letters

    // Milliseconds, at most one hour. data_timeout limits a whole transfer and also the wait for another thread's
    // authentication; 0 means no limit for the first and no waiting for the second.
    std::uint32_t conn_timeout = 0;
    std::uint32_t data_timeout = 0;

    bool use_qx_service = false;  // take the session and the lists from the qx service
};

enum class URL_encoding : int {
    ASCII = 0,  // international labels in Punycode
    UTF8 = 1,   // refused with codes::unsupported_encoding
};

struct Category_info {
    int num = 0;
    std::string name;
    std::string description;
};

// The answer to one query.
struct URL_info {
    std::string domain;  // the whitelist or cache entry that matched, else the text that was queried
    std::vector<Category_info> categories;
};

struct Category_details {
    std::string name;
    std::string description;
};

// The category list, by category number.
struct Categories_data {
    int version = 0;
    std::map<int, Category_details> categories;
};

// One filter list as downloaded: lines that change the list held, and the MD5 value of the outcome.
struct Filter_list_info {
    int version = 0;
    std::vector<std::string> data;
    std::string md5;
};

struct Filter_lists_data {
    Filter_list_info exceptions;
    Filter_list_info whitelist;
};

// One cacheable answer of a service.
struct URL_cache_data {
    std::string url;
    std::vector<int> categories;
    std::uint64_t ttl = 0;  // seconds
};

// The answer to a URL query, or the qx whitelist.
struct URL_queries_response_data {
    int version = 0;
    std::vector<std::vector<int>> categories;  // MORVIK service: one for each URL asked; qx: one for each entry
    std::vector<URL_cache_data> cache_data;
};

}  // namespace morvik
