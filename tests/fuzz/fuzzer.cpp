// Hands each input to everything that reads what comes from outside: answers, session files, list lines and domains.
#include <cstdlib>
#include <sstream>

#include "core/lists_filter.h"
#include "core/url_processor.h"
#include "proto/json_formatter.h"
#include "support/base64.h"
#include "support/log.h"
#include "support/punycode.h"

namespace {

using namespace morvik;

const proto::JSON_formatter json{};

void require(bool holds) {
    if (!holds) std::abort();
}

void as_answer(const std::string& text) {
    std::string session_id;
    URL_queries_response_data urls;
    URL_queries_paginator_response_data paging;
    Categories_data categories;
    Filter_lists_data lists;
    json.deserialize_auth_response(text, session_id);
    json.deserialize_queries_response(text, urls);
    json.deserialize_categ_list_response(text, categories);
    json.deserialize_filters_list_response(text, lists);
    json.qx_deserialize_queries_response(text, urls);
    json.qx_deserialize_categ_list_response(text, categories);
    proto::Secrets{{"a/b", json.sole_session_id(text)}}.hide(text);

    // A whitelist that was accepted can be stored and read back.
    if (json.qx_deserialize_whitelist_categories_response(text, urls = {}, paging, 0) != 0) return;
    std::string stored;
    URL_queries_response_data again;
    require(json.qx_serialize_cache_filter_lists(urls, stored) == 0);
    require(json.qx_deserialize_cache_filter_lists(again, stored) == 0 && again.categories == urls.categories);
}

void as_session_file(const std::string& text) {
    proto::Protocol_cache_data session;
    URL_queries_response_data whitelist;
    std::string list;
    json.deserialize_protocol_cache(text, session);
    json.qx_deserialize_protocol_cache(text, session);
    base64::decode(session.filter_lists_json, list);
    json.qx_deserialize_cache_filter_lists(whitelist, list);
    json.qx_deserialize_cache_filter_lists(whitelist, text);
}

void as_list_lines(const std::string& text) {
    Filter_list_info info{1, {}, "d41d8cd98f00b204e9800998ecf8427e"};  // lines that end with an empty list pass
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) info.data.push_back(line);
    core::Filter_list list(false);  // needs no cloud
    const bool applied = core::Lists_filter().process_list_after_update(info, list) == 0;
    require(list.get_categ_list().empty() && list.get_version() == (applied ? 1 : 0));
}

void as_domain(std::string text) {
    // Whatever decodes, encodes to something that decodes the same.
    std::string decoded;
    std::string again;
    if (punycode::decode(text, decoded)) {
        require(punycode::encode(decoded, again) && punycode::decode(again, again) && again == decoded);
    }
    punycode::encodeHostname(text, again);

    const core::URL_processor processor{};
    std::vector<std::string> candidates;
    processor.make_lowercase(text);
    if (processor.domain_is_valid(text) && processor.punycode_to_utf8(text)) processor.split_domain(text, candidates);
    require(candidates.size() <= 127);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // With a callback the lines are really built.
    log::Logger::initialize([](MORVIK_log_level, const std::string&, void*) {}, MORVIK_log_level::DEBUG, nullptr);
    const std::string text(data, data + size);
    as_answer(text);
    as_session_file(text);
    as_list_lines(text);
    as_domain(text);
    return 0;
}
