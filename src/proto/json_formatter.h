// Every JSON text of the library: the messages of both services and the session files. It holds no state, so any
// number of threads may use it at once.
//
// A writer changes its text only on success. A reader finds keys in any letter case, adds to the caller's record as it
// goes and never clears it: after a failure the record may hold a part of the answer.
#pragma once

#include <morvik/records.h>

#include <string>
#include <vector>

#include "proto/protocol_cache_data.h"
#include "proto/records.h"
#include "proto/secrets.h"

struct cJSON;

namespace morvik::proto {

class JSON_formatter {
public:
    // The MORVIK service (json_morvik.cpp).
    int serialize_auth_request(const Authentication_data& auth, std::string& body) const;
    int deserialize_auth_response(const std::string& answer, std::string& session_id) const;
    std::string sole_session_id(const std::string& answer) const;  // logs nothing; empty when not exactly one
    int serialize_queries_request(const std::vector<std::string>& urls, std::string& body) const;
    int deserialize_queries_response(const std::string& answer, URL_queries_response_data& out) const;
    int deserialize_categ_list_response(const std::string& answer, Categories_data& out) const;
    int deserialize_filters_list_response(const std::string& answer, Filter_lists_data& out) const;

    // The qx service (json_qx.cpp). The list readers give codes::version_unchanged for the version held, which is
    // `out.version` or `version`. The service's error message is logged without the `secrets`.
    int qx_serialize_queries_request(const std::vector<std::string>& urls, std::string& body) const;
    int qx_deserialize_queries_response(const std::string& answer, URL_queries_response_data& out,
                                        const Secrets& secrets = {}) const;
    int qx_deserialize_categ_list_response(const std::string& answer, Categories_data& out,
                                           const Secrets& secrets = {}) const;
    int qx_serialize_query_whitelist_categories_request(std::string& body, int version, unsigned int page,
                                                        unsigned int page_size) const;
    int qx_deserialize_whitelist_categories_response(const std::string& answer, URL_queries_response_data& out,
                                                     URL_queries_paginator_response_data& paging, int version,
                                                     const Secrets& secrets = {}) const;
    int qx_errcode_qx_morvik_error(int service_code) const;

    // The session files, and the qx cache list: the form in which one keeps the qx whitelist (json_session.cpp).
    int serialize_protocol_cache(const Protocol_cache_data& cache, std::string& text) const;
    int deserialize_protocol_cache(const std::string& text, Protocol_cache_data& cache) const;
    int qx_serialize_protocol_cache(const Protocol_cache_data& cache, std::string& text) const;
    int qx_deserialize_protocol_cache(const std::string& text, Protocol_cache_data& cache) const;
    int qx_serialize_cache_filter_lists(const URL_queries_response_data& whitelist, std::string& text) const;
    int qx_deserialize_cache_filter_lists(URL_queries_response_data& whitelist, const std::string& text) const;

private:
    // The caller owns the object. Null when it cannot be made.
    cJSON* create_auth_metadata_object(const std::string& product, const std::string& product_version,
                                       const std::string& language, const std::string& platform) const;
    int fill_url_cache_info(const cJSON* root, std::vector<URL_cache_data>& cache_data) const;
    int fill_url_categories_info(const cJSON* root, std::vector<std::vector<int>>& categories) const;
    int fill_filters_list_info(const cJSON* root, const std::string& key, Filter_list_info& list) const;

    template <class Steps>
    int read_qx_answer(const std::string& answer, const Secrets& secrets, const char* complaint, Steps steps) const;
};

}  // namespace morvik::proto
