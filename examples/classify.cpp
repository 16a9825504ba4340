// Usage: classify morvik|qx CA_FILE DOMAIN...   with MORVIK_SERVER and MORVIK_API_KEY in the environment
#include <morvik/morvik.h>

#include <cstdlib>
#include <iostream>

// Classifies the domains given as arguments with one engine and prints a line for each category
// found. The arguments and environment fill one settings record, the log callback is installed
// before the engine starts so that start-up errors reach stderr, and the domains are then queried
// in order.
int main(int argc, char** argv) {
    const char* server = std::getenv("MORVIK_SERVER");
    const char* api_key = std::getenv("MORVIK_API_KEY");
    if (argc < 4 || server == nullptr) {
        std::cerr << "Usage: MORVIK_SERVER=... MORVIK_API_KEY=... classify morvik|qx CA_FILE DOMAIN...\n";
        return 2;
    }

    morvik::MORVIK_init_data settings;
    settings.use_qx_service = std::string(argv[1]) == "qx";
    settings.morvik_server = server;
    settings.cert_path = argv[2];
    settings.use_filter_lists = settings.use_cache = true;
    settings.conn_timeout = settings.data_timeout = 20'000;
    // The qx service needs none of these.
    settings.api_key = api_key != nullptr ? api_key : "";
    settings.user_guid = "01234567-89ab-cdef-0123-456789abcdef";
    settings.product = "example";
    settings.product_version = "1.0";
    settings.language = "en";
    settings.platform = "linux";

    const auto print = [](morvik::MORVIK_log_level, const std::string& line, void*) { std::cerr << line << "\n"; };
    morvik::Log::initialize(print, morvik::MORVIK_log_level::WARNING, nullptr);

    morvik::MORVIK engine;
    int code = engine.initialize(settings);
    if (code != morvik::codes::ok) return 1;

    // The first failed query ends the loop, so later domains are not asked; its code stays in
    // `code` and decides the exit status.
    for (int i = 3; i < argc && code == morvik::codes::ok; ++i) {
        morvik::URL_info info;
        code = engine.query_url(argv[i], morvik::URL_encoding::ASCII, info, settings.use_qx_service);
        for (const auto& category : info.categories) std::cout << argv[i] << ": " << category.name << "\n";
    }

    // The engine stops before its log does, because releasing it still writes log lines.
    engine.release();
    morvik::Log::release();
    return code == morvik::codes::ok ? 0 : 1;
}
