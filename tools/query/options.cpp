#include "options.h"

#include <getopt.h>

#include <array>
#include <cstdio>

namespace morvik::tool {
namespace {

constexpr std::array<option, 4> long_options = {{
    {"domain", required_argument, nullptr, 'd'},
    {"file", required_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {},
}};

void print_usage(const char* program) {
    std::fprintf(stderr,
                 "Usage: %s\n\t -d <domain_name> to query the given domain \n\t OR \n"
                 "\t -f <file_path> to query random domains from the file \n",
                 program);
}

bool take_option(int value, const char* program, Options& options) {
    switch (value) {
        case 'd': options.domain = optarg; return true;
        case 'f': options.file = optarg; return true;
        case 0: return true;
        case 'h': print_usage(program); return false;
        case '?':
        case ':': break;  // getopt_long has said what is wrong
        default: std::fprintf(stderr, "%s : invalid option --%d\n", program, value);
    }
    print_hint(program);
    return false;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options) {
    bool all_good = true;
    for (int value = 0; (value = getopt_long(argc, argv, "d:f:h", long_options.data(), nullptr)) != -1;) {
        if (!take_option(value, argv[0], options)) all_good = false;
    }
    return all_good;
}

void print_hint(const char* program) {
    std::fprintf(stderr, "Try: %s --help for more information\n", program);
}

}  // namespace morvik::tool
