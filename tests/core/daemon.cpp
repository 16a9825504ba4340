// Runs in the folder of a stand-in service, given MORVIK_SERVER, MORVIK_API_KEY and SERVICE (morvik or qx).
//
// Keeps its engine in global objects, as daemons do: it starts before main, and main returns while the whitelist
// updates. These objects are built before any static of the library and destroyed after them all.
#include <morvik/morvik.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef CURL_MAY_USE_OPENSSL
#include <openssl/crypto.h>
#endif

#include "fixtures/logged.h"
#include "fixtures/system.h"

namespace {

using namespace fixtures;

std::atomic<bool> started = false;
std::atomic<bool> updating = false;
std::atomic<bool> exiting = false;

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "FAILED: %s\n", what);
    std::_Exit(EXIT_FAILURE);
}

void on_line(Level level, const std::string& line, void* /*user_data*/) {
    if (!started) return;
    require(level != Level::ERROR, line.c_str());
    if (line != "Updating whitelist and exception list...") return;
    updating = true;
    require(eventually([] { return exiting.load(); }), "the exit begins");
}

struct Daemon {
    void start() {
#ifdef CURL_MAY_USE_OPENSSL
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
#endif
        settings.use_qx_service = std::getenv("SERVICE") == "qx"s;
        settings.morvik_server = std::getenv("MORVIK_SERVER");
        settings.api_key = std::getenv("MORVIK_API_KEY");
        settings.cert_path = std::filesystem::absolute("morvikcert.crt");
        morvik::Log::initialize(on_line, Level::INFO, nullptr);
        require(engine.initialize(settings) == 0, "the engine starts before main");
        started = true;
    }

    ~Daemon() {
        exiting = true;
        require(engine.initialize(settings) == 3, "the running engine is kept after main");
        engine.release();

        // A session file that the update had damaged would give an ERROR line here.
        morvik::URL_info info;
        require(engine.initialize(settings) == 0, "the engine starts after main");
        engine.query_url("www.school.example", morvik::URL_encoding::ASCII, info, settings.use_qx_service);
        require(info.domain == "school.example", "the whitelist answers after main");
        engine.release();
        morvik::Log::release();
        std::puts("released after main");
    }

    Still_clock clock;
    morvik::MORVIK_init_data settings = usual_settings();
    morvik::MORVIK engine;
} the_daemon;

// Not in the constructor, or the statics that the start builds would be older than the daemon and outlive it.
[[maybe_unused]] const bool has_started = (the_daemon.start(), true);

}  // namespace

int main() {
    the_daemon.clock.advance(24h);
    require(eventually([] { return updating.load(); }), "the update begins");
}
