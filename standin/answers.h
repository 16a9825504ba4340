// The seven requests of the two services, and their answers. No code here is shared with the client, so that one
// mistake cannot pass on both sides. The caller locks.
#pragma once

#include <map>
#include <set>
#include <string>

#include "catalogue.h"

namespace standin {

struct Request {
    std::string method;
    std::string path;
    std::string target;  // path and query, as sent
    std::multimap<std::string, std::string> parameters;
    std::string content_type;
    std::string authorization;
    std::string body;
};

struct Answer {
    int status = 200;
    std::string body;
};

struct State {
    Catalogue catalogue;
    std::set<std::string> sessions;
    int sessions_made = 0;
    std::string token;
};

Answer answer(State& state, const Request& request);

}  // namespace standin
