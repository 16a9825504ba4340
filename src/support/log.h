// The one road of a log line to the caller's callback. Write a line as
//
//     MORVIK_LOG(INFO) << "Adding item '" << url << "' to cache";
//
// Any thread may write lines. initialize, set_level and release run while none does.
#pragma once

#include <morvik/log.h>

#include <sstream>

#include "support/thread.h"

namespace morvik::log {

// One line; the destructor delivers it.
class Logger {
public:
    static int initialize(Log_callback callback, MORVIK_log_level min_level, void* user_data);
    static void set_level(MORVIK_log_level min_level);
    static void release();

    static bool delivers(MORVIK_log_level line_level) {
        return min_level_ <= line_level && line_level <= max_level_ && inited_ && log_func_ != nullptr;
    }

    virtual ~Logger();

    std::ostringstream& log(MORVIK_log_level line_level);

private:
    std::ostringstream stream;
    MORVIK_log_level level = MORVIK_log_level::ERROR;

    static inline bool inited_ = false;
    static inline Log_callback log_func_ = nullptr;
    static inline void* user_data_ = nullptr;
    static inline MORVIK_log_level min_level_ = MORVIK_log_level::ERROR;
    static constexpr MORVIK_log_level max_level_ = MORVIK_log_level::ERROR;
    static inline thread::Mutex mutex_;
};

}  // namespace morvik::log

// A line below the minimum level costs one comparison: no stream is built and no argument evaluated.
// It is a loop of at most one turn because an `if` could capture the caller's `else`.
#define MORVIK_LOG(level)                                                                                          \
    for (bool wanted = ::morvik::log::Logger::delivers(::morvik::MORVIK_log_level::level); wanted; wanted = false) \
    ::morvik::log::Logger().log(::morvik::MORVIK_log_level::level)
