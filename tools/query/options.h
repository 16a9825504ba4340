// The command line. For the main thread.
#pragma once

#include <string>

namespace morvik::tool {

struct Options {
    std::string domain;
    std::string file;
};

// False after a bad option or a request for help; standard error has then been told.
bool parse_options(int argc, char** argv, Options& options);

void print_hint(const char* program);

}  // namespace morvik::tool
