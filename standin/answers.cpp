#include "answers.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace standin {
namespace {

using nlohmann::json;

Answer success(const json& body) {
    return {200, body.dump()};
}

Answer refusal(int status, const std::string& reason) {
    return {status, json{{"error", reason}}.dump(-1, ' ', false, json::error_handler_t::replace)};
}

std::string parameter(const Request& request, const std::string& name) {
    const auto found = request.parameters.find(name);
    if (found == request.parameters.end()) throw std::invalid_argument("no parameter " + name);
    return found->second;
}

const std::vector<int>* categories_of(const Catalogue& catalogue, const std::string& domain) {
    for (const auto* list : {&catalogue.domains, &catalogue.whitelist}) {
        if (const auto found = list->find(domain); found != list->end()) return &found->second;
    }
    return nullptr;
}

std::string md5(const std::string& text) {
    std::array<unsigned char, 16> digest{};
    EVP_Digest(text.data(), text.size(), digest.data(), nullptr, EVP_md5(), nullptr);
    std::array<char, 33> hex{};
    for (std::size_t i = 0; i < digest.size(); ++i) std::snprintf(&hex[2 * i], 3, "%02x", digest[i]);
    return hex.data();
}

// The MORVIK service.

Answer authenticate(State& state, const Request& request) {
    const json body = json::parse(request.body);
    if (body.at("user_guid").get<std::string>().size() != 36) return refusal(400, "bad user_guid");
    for (const char* key : {"product", "product_version", "lang", "platform"}) {
        if (body.at("metadata").at(key).get<std::string>().empty()) return refusal(400, "bad metadata");
    }
    if (body.at("key") != state.catalogue.api_key) return refusal(401, "unknown key");

    const std::string session = "sid-" + std::to_string(++state.sessions_made);
    state.sessions.insert(session);
    return success({{"session", session}});
}

// A domain that the catalogue lacks has the categories of its nearest parent, under whose name it is to be cached.
std::pair<std::string, std::vector<int>> nearest_known(const Catalogue& catalogue, const std::string& url) {
    for (std::string domain = url; domain.find('.') != std::string::npos; domain.erase(0, domain.find('.') + 1)) {
        if (const auto* numbers = categories_of(catalogue, domain)) return {domain, *numbers};
    }
    return {url, {0}};
}

Answer query(State& state, const Request& request) {
    if (state.sessions.count(parameter(request, "session")) == 0) return refusal(401, "unknown session");

    const json body = json::parse(request.body);
    json cache = json::object();
    json categories = json::array();
    for (const std::string& url : body.at("urls").get<std::vector<std::string>>()) {
        const auto [domain, numbers] = nearest_known(state.catalogue, url);
        cache[domain] = {{"ttl", state.catalogue.ttl}, {"c", numbers}};
        categories.push_back(numbers);
    }
    return success({{"cmv", state.catalogue.category_version}, {"cache", cache}, {"categories", categories}});
}

Answer categories(State& state, const Request& request) {
    if (parameter(request, "locale").size() != 2 || parameter(request, "include") != "both") {
        return refusal(400, "bad query");
    }
    json list = json::object();
    for (const auto& [num, details] : state.catalogue.categories) {
        list[num] = {{"name", details.first}, {"description", details.second}};
    }
    return success({{"cmv", state.catalogue.category_version}, {"categories", list}});
}

// It keeps no history: a client with any other version gets the whole list.
Answer update(State& state, const Request& request) {
    const Catalogue& catalogue = state.catalogue;
    json lines = json::array({"*"});
    std::string all;
    for (const auto& [domain, numbers] : catalogue.whitelist) {
        const std::string line = std::to_string(numbers.at(0)) + " " + domain;
        lines.push_back(line);
        all += line;
    }
    if (std::stoi(parameter(request, "wlv")) == catalogue.whitelist_version) lines.clear();
    return success({
        {"whitelist", {{"version", catalogue.whitelist_version}, {"md5", md5(all)}, {"data", lines}}},
        {"exceptions", {{"version", catalogue.exceptions_version}, {"md5", md5("")}, {"data", json::array()}}},
    });
}

// The qx service. Each of these gives the "result" of its answer.

json entry(const Catalogue& catalogue, const std::string& url, const std::vector<int>& numbers) {
    return {{"url", url}, {"category", numbers}, {"ttl", catalogue.ttl}};
}

json retrieve_url_category(const Catalogue& catalogue, const json& body) {
    json list = json::array();
    for (const std::string& url : body.at("urlList").get<std::vector<std::string>>()) {
        const auto* numbers = categories_of(catalogue, url);
        list.push_back(entry(catalogue, url, numbers != nullptr ? *numbers : std::vector{0}));
    }
    return {{"urlCategoryList", list}};
}

json get_category(const Catalogue& catalogue, const json& body) {
    json result = {{"version", catalogue.category_version}};
    if (body.at("version") == catalogue.category_version) return result;

    json& list = result["categoryInfoList"] = json::array();
    for (const auto& [num, details] : catalogue.categories) {
        list.push_back({{"num", std::stoi(num)}, {"name", details.first}, {"description", details.second}});
    }
    return result;
}

json get_whitelist(const Catalogue& catalogue, const json& body) {
    json result = {{"version", catalogue.whitelist_version}};
    if (body.at("version") == catalogue.whitelist_version) return result;

    const std::size_t page = body.at("paginator").at("page");
    const std::size_t page_size = body.at("paginator").at("pageSize");
    const std::size_t total = catalogue.whitelist.size();
    auto next = std::next(catalogue.whitelist.begin(), static_cast<std::ptrdiff_t>(std::min(page * page_size, total)));

    json& list = result["list"] = json::array();
    for (; next != catalogue.whitelist.end() && list.size() < page_size; ++next) {
        list.push_back(entry(catalogue, next->first, next->second));
    }
    const bool has_next = next != catalogue.whitelist.end();
    result["paginator"] = {
        {"page", has_next ? page + 1 : page},
        {"size", list.size()},
        {"pageSize", page_size},
        {"hasNext", has_next},
        {"total", total},
    };
    return result;
}

template <json (*result)(const Catalogue&, const json&)>
Answer qx(State& state, const Request& request) {
    if (request.authorization != state.token) {
        return success({{"code", -5007}, {"message", "token is not valid"}, {"result", json::object()}});
    }
    return success({{"code", 0}, {"result", result(state.catalogue, json::parse(request.body))}});
}

struct Route {
    const char* method;
    const char* path;
    Answer (*handle)(State&, const Request&);
};

constexpr std::array<Route, 7> routes = {{
    {"POST", "/api/auth", authenticate},
    {"POST", "/api/query", query},
    {"GET", "/api/categories", categories},
    {"GET", "/api/update", update},
    {"POST", "/v1/url-library/retrieve-url-category", qx<retrieve_url_category>},
    {"POST", "/v1/url-library/get-category", qx<get_category>},
    {"POST", "/v1/url-library/get-whitelist", qx<get_whitelist>},
}};

}  // namespace

Answer answer(State& state, const Request& request) {
    for (const Route& route : routes) {
        if (request.path != route.path) continue;
        if (request.method != route.method) return refusal(405, "wrong method");
        if (request.content_type != "application/json") return refusal(415, "not JSON");
        try {
            return route.handle(state, request);
        } catch (const std::exception& malformed) {
            return refusal(400, malformed.what());
        }
    }
    return refusal(404, "no such path");
}

}  // namespace standin
