// What the operator sees: log lines on standard error, and the result file.
#pragma once

#include <morvik/morvik.h>

#include <string>

namespace morvik::tool {

// The log callback. It relies on the logger calling it from one thread at a time.
void log_func(MORVIK_log_level level, const std::string& message, void* user_data);

// Logs an answer and writes the names of its category groups to the result file; an answer that is in no group leaves
// the file alone. False, after an ERROR line, when the names could not be written. For any thread.
bool print_categories(const URL_info& info);

}  // namespace morvik::tool
