// What outlives the process in a session file. A plain value: its owner locks.
#pragma once

#include <morvik/records.h>

#include <cstdint>
#include <string>
#include <utility>

#include "support/time.h"

namespace morvik::proto {

struct Protocol_cache_data {
    Protocol_cache_data() = default;
    explicit Protocol_cache_data(MORVIK_init_data settings) : init_data(std::move(settings)) {}

    // Whether a session made under one record's settings serves the other's. Session and lists are not compared.
    bool operator==(const Protocol_cache_data& other) const;

    MORVIK_init_data init_data;     // for the qx service, morvik_server is the token file's base URL
    std::string session_id;         // for the qx service, the token
    std::string categories_json;    // Base64 of the last category list answer
    std::string filter_lists_json;  // Base64 of the last filter lists answer, or of the qx cache list

    // How long stored MORVIK filter lists may stand in for a download.
    static constexpr std::uint32_t filter_lists_validity_ms = time::min_to_msec(10);
    std::uint64_t filter_lists_update_time = 0;  // milliseconds since the epoch
};

}  // namespace morvik::proto
