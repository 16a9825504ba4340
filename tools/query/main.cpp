// morvik-query: classifies one domain (-d), or random domains from a file (-f), with the MORVIK service.
#include <morvik/morvik.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "modes.h"
#include "options.h"
#include "report.h"
#include "support/fs.h"
#include "support/platform.h"
#include "support/time.h"

namespace morvik::tool {
namespace {

constexpr std::size_t max_guid_output = 58;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Empty when there is no such file.
std::string absolute_path(const char* path) {
    std::array<char, PATH_MAX> resolved{};
    return realpath(path, resolved.data()) != nullptr ? resolved.data() : "";
}

MORVIK_init_data tool_settings() {
    MORVIK_init_data settings;
    settings.morvik_server = environment("MORVIK_SERVER");
    settings.cert_path = absolute_path(platform::tool_ca_file);
    settings.api_key = environment("MORVIK_API_KEY");
    settings.user_guid = environment("MORVIK_USER_GUID");
    settings.product = "quorvex-morvik-home-router-92248";
    settings.product_version = "2.1.0";
    settings.language = "en";
    settings.platform = "linux";
    settings.conn_timeout = time::sec_to_msec(21);
    settings.data_timeout = time::sec_to_msec(23);
    return settings;
}

// The digest of the device id, written as a UUID. Gives -1, with `guid` untouched, when no shell can be started.
int get_user_guid(std::string& guid) {
    const auto output = fs::command_output(
        std::string("echo 'dev_id:'$(") + platform::device_info_command + " DEV_ID) | md5sum | awk '{print $1}'",
        max_guid_output);
    if (!output) return -1;

    guid = output->substr(0, output->find('\n'));
    for (const std::size_t dash : {8U, 13U, 18U, 23U}) {
        if (dash <= guid.size()) guid.insert(dash, "-");
    }
    return 0;
}

int run(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) return EXIT_FAILURE;
    if (options.domain.empty() && options.file.empty()) {
        print_hint(argv[0]);
        return EXIT_FAILURE;
    }
    if (Log::initialize(log_func, MORVIK_log_level::INFO, nullptr) != codes::ok)
        return fail("Failed to initialize log");

    MORVIK_init_data init_data = tool_settings();
    const bool derived = get_user_guid(init_data.user_guid) == 0;
    std::puts(derived ? init_data.user_guid.c_str() : "");
    std::fflush(stdout);

    const int status =
        options.domain.empty() ? testFile(init_data, options.file) : testDomain(init_data, options.domain);
    Log::release();
    return status;
}

}  // namespace
}  // namespace morvik::tool

int main(int argc, char** argv) {
    return morvik::tool::run(argc, argv);
}
