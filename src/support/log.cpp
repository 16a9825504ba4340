#include "support/log.h"

#include <morvik/codes.h>

namespace morvik::log {

int Logger::initialize(Log_callback callback, MORVIK_log_level min_level, void* user_data) {
    if (inited_) return codes::already_initialized;
    if (mutex_.initialize() != 0) return codes::internal_failure;
    log_func_ = callback;
    user_data_ = user_data;
    min_level_ = min_level;
    inited_ = true;
    return codes::ok;
}

void Logger::set_level(MORVIK_log_level min_level) {
    if (inited_) min_level_ = min_level;
}

void Logger::release() {
    if (!inited_) return;
    log_func_ = nullptr;
    user_data_ = nullptr;
    mutex_.release();
    inited_ = false;
}

Logger::~Logger() {
    if (!delivers(level)) return;
    const std::string text = stream.str();
    if (text.empty()) return;

    const thread::Mutex_guard guard(mutex_);
    if (log_func_ != nullptr) log_func_(level, text, user_data_);
}

std::ostringstream& Logger::log(MORVIK_log_level line_level) {
    level = line_level;
    return stream;
}

}  // namespace morvik::log
