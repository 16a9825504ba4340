// Where the library's log lines go. It keeps no log of its own: without a callback they are dropped.
//
// Call initialize and release from one thread while no engine runs.
#pragma once

#include <cstdint>
#include <string>

namespace morvik {

enum class MORVIK_log_level : std::int32_t { DEBUG = 0, INFO = 1, WARNING = 2, ERROR = 3 };

// Gets the bare text of a line: no time, tag or line end. It is called from any thread, one line at a time, possibly
// while the library holds a lock, so it must not call the library.
using Log_callback = void (*)(MORVIK_log_level level, const std::string& message, void* user_data);

class Log {
public:
    // Gives codes::already_initialized, and keeps the first callback, when one is installed.
    static int initialize(Log_callback callback, MORVIK_log_level min_level, void* user_data);
    static void release();
};

}  // namespace morvik
