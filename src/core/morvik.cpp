// The two public classes.
#include <morvik/morvik.h>

#include <new>
#include <utility>

#include "core/core.h"
#include "support/log.h"

namespace morvik {
namespace {

int not_initialized() {
    MORVIK_LOG(ERROR) << "MORVIK is not initialized";
    return codes::not_initialized;
}

}  // namespace

int MORVIK::initialize(const MORVIK_init_data& settings) {
    // Of the last start that succeeded. Never destroyed, so that it is still there after main.
    static bool last_use_qx_service = false;
    static std::string& last_server = *new std::string;

    if (core != nullptr) {
        const bool qx = settings.use_qx_service;
        if (qx == last_use_qx_service && (!qx || settings.morvik_server == last_server)) {
            MORVIK_LOG(WARNING) << "MORVIK is already initialized";
            return codes::already_initialized;
        }
        release();
    }

    core = new (std::nothrow) core::Core;
    if (core == nullptr) return codes::out_of_memory;
    if (const int code = core->initialize(settings); code != codes::ok) {
        release();
        return code;
    }

    last_use_qx_service = settings.use_qx_service;
    if (settings.use_qx_service) last_server = settings.morvik_server;
    return codes::ok;
}

void MORVIK::release() {
    if (core == nullptr) {
        not_initialized();
        return;
    }
    core->release();
    delete std::exchange(core, nullptr);
}

int MORVIK::query_url(const std::string& url, URL_encoding encoding, URL_info& info, bool use_qx_service) {
    info.categories.clear();
    info.domain.clear();
    return core != nullptr ? core->query_url(url, encoding, info, use_qx_service) : not_initialized();
}

int MORVIK::set_cache_size(unsigned long size) {
    return core != nullptr ? core->set_cache_size(size) : not_initialized();
}

int Log::initialize(Log_callback callback, MORVIK_log_level min_level, void* user_data) {
    return log::Logger::initialize(callback, min_level, user_data);
}

void Log::release() {
    log::Logger::release();
}

}  // namespace morvik
