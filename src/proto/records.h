// Plain values of the cloud client that its callers never see.
#pragma once

#include <cstdint>
#include <string>

namespace morvik {

struct Authentication_data {
    std::string server;  // base URL; a qx authentication replaces it with the token file's
    std::string api_key;
    std::string user_guid;
    std::string product;
    std::string product_version;
    std::string language;
    std::string platform;
};

// The paging state of one qx whitelist answer.
struct URL_queries_paginator_response_data {
    std::uint32_t page = 0;  // the page to ask for next; on the last page, that page itself
    std::uint32_t size = 0;  // entries on this page
    std::uint32_t page_size = 0;
    bool has_next = false;
    std::uint32_t total = 0;  // entries on all pages
};

namespace proto {

enum class Service { morvik, qx };

}  // namespace proto
}  // namespace morvik
