// The engine behind morvik::MORVIK: it checks the settings, starts and stops the modules, and runs the road of a query.
//
// It has no lock of its own. Any number of threads may query at once; initialize and release run while none does.
#pragma once

#include <morvik/records.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cache.h"
#include "core/categories.h"
#include "core/lists_filter.h"
#include "core/url_processor.h"
#include "proto/protocol.h"
#include "support/time.h"

namespace morvik::core {

class Core {
public:
    // Logs the first field that fails.
    bool init_data_is_valid(const MORVIK_init_data& settings) const;

    // Once for each object. Call release after a failure too: it stops the modules that did start.
    int initialize(const MORVIK_init_data& settings);
    void release();

    int set_cache_size(unsigned long size);

    // `info` comes empty, and stays so after a failure.
    int query_url(const std::string& url, URL_encoding encoding, URL_info& info, bool use_qx_service);

private:
    // The road of a query (core_query.cpp).
    bool find_candidates(const std::string& url, std::vector<std::string>& candidates) const;
    int query_url_process(const std::string& domain, std::vector<int>& numbers);
    int qx_query_url_process(const std::vector<std::string>& candidates, std::vector<int>& numbers);
    void repair_categories(const std::vector<int>& numbers);
    bool fill_content_classification_data(const std::vector<int>& numbers, std::vector<Category_info>& out) const;

    static constexpr std::uint32_t max_timeout_ms = time::min_to_msec(60);

    Categories categories;
    Lists_filter lists_filter;
    URL_processor url_processor;
    Cache cache;
    proto::Protocol* protocol = proto::Protocol::instance();
};

}  // namespace morvik::core
