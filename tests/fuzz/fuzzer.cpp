// Takes each input as an answer, a session file, the token file, the pages of a whitelist, list lines and a domain.
//
// The transport and the shell are replaced at link time, so neither they nor the tool are covered. List lines are
// applied only when they leave the list empty, for which the MD5 value is known. Run it inside standin/router.
#include <morvik/codes.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "core/list_line.h"
#include "support/base64.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/punycode.h"

namespace {

using namespace morvik;

const proto::JSON_formatter json{};
proto::Protocol& client = *proto::Protocol::instance();
std::istringstream answers;  // each request takes one line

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

    // An authentication answer is shown only if its session id stands in it as it is, and so can be masked.
    const proto::Secrets secrets{{"a/b"}, [](const std::string& answer) { return json.sole_session_id(answer); }};
    require(secrets.hide_in_answer(text) == "***" || text.find(json.sole_session_id(text)) != std::string::npos);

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

// Starts the client. The session file is of no use, so nothing of an earlier input stays.
void as_token_file(const std::string& text) {
    std::ofstream(platform::token_file) << text;
    std::ofstream(platform::qx_session_file) << "";
    MORVIK_init_data settings;
    settings.use_qx_service = true;
    require(client.initialize(settings) == 0);
}

void as_pages(const std::string& text) {
    answers = std::istringstream(text);
    URL_queries_response_data whitelist;
    client.qx_query_whitelist_categories(0, whitelist);
}

void as_list_lines(const std::string& text) {
    Filter_list_info info{1, {}, "d41d8cd98f00b204e9800998ecf8427e"};
    std::string classified = R"({"session":"id","cmv":1,"cache":{},"categories":[[1])";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line); classified += ",[1]") info.data.push_back(line);
    answers = std::istringstream(classified + "]}\n" + classified + "]}");  // the first may go to an authentication

    core::Filter_list list(true);
    const bool applied = core::Lists_filter().process_list_after_update(info, list) == 0;
    require(list.get_categ_list().empty() && list.get_version() == (applied ? 1 : 0));
    for (const std::string& line : info.data) {
        std::vector<int> numbers;
        if (const auto parsed = core::List_line::parse(line)) require(!list.get_categories(parsed->domain, numbers));
    }
}

void as_domain(const std::string& text) {
    // Whatever decodes, encodes to something that decodes the same.
    std::string decoded;
    std::string again;
    if (punycode::decode(text, decoded)) {
        require(punycode::encode(decoded, again) && punycode::decode(again, again) && again == decoded);
    }
    punycode::encodeHostname(text, again);

    // With no answer to be had, only what is no domain gets a category.
    answers = {};
    URL_info info;
    const int code = core::Core().query_url(text, URL_encoding::ASCII, info, true);
    require(code == 0 ? info.categories.size() == 1 && info.categories.front().num == 0 : info.categories.empty());
    require(code == 0 || std::count(text.begin(), text.end(), '.') <= 127);
}

}  // namespace

int proto::CURL_connector::initialize() {
    return 0;
}

void proto::CURL_connector::release() {}

int proto::CURL_connector::communicate(const std::string&, HTTP_method, const std::string&, std::string& response,
                                       const std::vector<std::string>&, const Secrets&) const {
    return std::getline(answers, response) ? codes::ok : codes::connection_failed;
}

extern "C" int __wrap_system(const char*) {
    return -1;
}

extern "C" pid_t __wrap_fork() {
    return -1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    require(std::getenv("STANDIN_ROUTER") != nullptr);  // or it would overwrite this machine's token file
    std::filesystem::create_directories(std::filesystem::path(platform::token_file).parent_path());
    // With a callback the lines are really built.
    return log::Logger::initialize([](MORVIK_log_level, const std::string&, void*) {}, MORVIK_log_level::DEBUG,
                                   nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(data, data + size);
    as_answer(text);
    as_session_file(text);
    as_token_file(text);
    as_pages(text);
    as_list_lines(text);
    as_domain(text);
    client.release();
    return 0;
}
