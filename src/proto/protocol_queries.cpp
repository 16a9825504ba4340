// The URL queries of both services.
#include <morvik/codes.h>

#include "proto/protocol.h"
#include "support/log.h"

namespace morvik::proto {
namespace {

std::string listed(const std::vector<std::string>& urls) {
    std::string text;
    for (const std::string& url : urls) text.append(url).append(",");
    return text;
}

}  // namespace

int Protocol::query_urls(const std::vector<std::string>& urls, URL_queries_response_data& resp) {
    MORVIK_LOG(INFO) << "Querying '" << listed(urls) << "' to the MORVIK server...";
    return query_authorized(Service::morvik, [&] { return query_urls_internal(urls, resp); });
}

int Protocol::qx_query_urls(const std::vector<std::string>& urls, URL_queries_response_data& resp) {
    MORVIK_LOG(INFO) << "Querying '" << listed(urls) << "' to the qx server...";
    return query_authorized(Service::qx, [&] { return qx_query_urls_internal(urls, resp); });
}

int Protocol::query_authorized(Service service, const Query& query) {
    const std::string start_session = session.get();
    int code = codes::ok;
    if (!authenticated.get()) code = service == Service::qx ? qx_try_authenticate() : try_authenticate();
    if (code == codes::ok) code = query();
    if (code != codes::unauthorized) return code;

    code = renew_authorization(service, start_session);
    return code == codes::ok ? query() : code;
}

int Protocol::query_urls_internal(const std::vector<std::string>& urls, URL_queries_response_data& resp) {
    std::string body;
    if (const int code = json_formatter.serialize_queries_request(urls, body); code != codes::ok) return code;

    const Access access = current_access();
    std::string answer;
    const int code =
        curl_connector.communicate(access.server + "/api/query?session=" + access.session,
                                   CURL_connector::HTTP_method::POST, body, answer, {}, secrets_of(access));
    return code == codes::ok ? json_formatter.deserialize_queries_response(answer, resp) : code;
}

int Protocol::qx_query_urls_internal(const std::vector<std::string>& urls, URL_queries_response_data& resp) {
    std::string body;
    if (const int code = json_formatter.qx_serialize_queries_request(urls, body); code != codes::ok) return code;

    const Access access = current_access();
    std::string answer;
    const int code = qx_post(access, "/v1/url-library/retrieve-url-category", body, answer);
    return code == codes::ok ? json_formatter.qx_deserialize_queries_response(answer, resp, secrets_of(access)) : code;
}

int Protocol::qx_post(const Access& access, const char* path, const std::string& body, std::string& answer) const {
    return curl_connector.communicate(access.server + path, CURL_connector::HTTP_method::POST, body, answer,
                                      {"Authorization: " + access.session}, secrets_of(access));
}

Secrets Protocol::secrets_of(const Access& access) const {
    return {{access.session, auth_data.api_key}};
}

}  // namespace morvik::proto
