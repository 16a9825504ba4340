#include "report.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <map>

#include "support/fs.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/thread.h"

namespace morvik::tool {
namespace {

// Held for each write to standard error and to the result file.
thread::Mutex log_mutex;

// A row is a group id, the category numbers of the group, and -1. A row with the id -1 ends the table.
constexpr std::array<std::array<int, 32>, 14> mapping_table = {{
    {1, 274, 276, 374, 132, -1},
    {2, 449, -1},
    {3, 222, 223, 224, 294, 357, 451, -1},
    {4, 52, 53, 54, 55, 107, -1},
    {5, 397, 414, 445, -1},
    {6, 355, -1},
    {7, 443, -1},
    {10, 167, -1},
    {11, 269, 444, 446, 395, 429, 391, 390, 103, 64, 65, 66, 149, 452, 453, -1},
    {13, 2, -1},
    {14, 3, -1},
    {15, 197, -1},
    {12, 9999, -1},
    {-1},
}};

// By row of mapping_table. The rows from the null pointer on have no name.
constexpr std::array<const char*, 12> cat_name = {
    "Games",    "Download",      "Media",         "Pay-to-surf", "Social Networking", "Oline Communications and Search",
    "Gambling", "Sex Education", "Adult Content", "Malware",     "Phishing",          nullptr,
};

// Null when the category is in no group that has a name.
const char* group_name(int category) {
    for (std::size_t row = 0; cat_name[row] != nullptr; ++row) {
        for (std::size_t slot = 1; mapping_table[row][slot] >= 0; ++slot) {
            if (mapping_table[row][slot] == category) return cat_name[row];
        }
    }
    return nullptr;
}

const char* tag_of(MORVIK_log_level level) {
    switch (level) {
        case MORVIK_log_level::DEBUG: return "[DEBUG]";
        case MORVIK_log_level::INFO: return "[INFO]";
        case MORVIK_log_level::WARNING: return "[WARNING]";
        case MORVIK_log_level::ERROR: return "[ERROR]";
    }
    return "[N/A]";
}

std::string time_of_day() {
    const std::time_t now = std::time(nullptr);
    std::array<char, 80> text{};
    if (const std::tm* local = std::localtime(&now)) std::strftime(text.data(), text.size(), "%H:%M:%S", local);
    return text.data();
}

// Threads are numbered in the order of their first lines.
int this_thread_number() {
    static std::map<pthread_t, int> thread_numbers;
    static int next_thread_number = 0;
    const auto [entry, is_new] = thread_numbers.emplace(thread::Thread::get_id(), next_thread_number);
    if (is_new) ++next_thread_number;
    return entry->second;
}

bool write_result_file(const std::string& names) {
    const thread::Mutex_guard guard(log_mutex);
    fs::File file(std::fopen(platform::tool_result_file, "we"));
    return file && std::fputs(names.c_str(), file.get()) != EOF && std::fclose(file.release()) == 0;
}

}  // namespace

void log_func(MORVIK_log_level level, const std::string& message, void* /*user_data*/) {
    const std::string line = time_of_day() + " " + tag_of(level) + " [Thread #" + std::to_string(this_thread_number()) +
                             "] " + message + "\n";
    const thread::Mutex_guard guard(log_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool print_categories(const URL_info& info) {
    MORVIK_LOG(INFO) << "RESULT: domain categories for '" << info.domain << "' are:";
    std::string names;
    for (const Category_info& category : info.categories) {
        if (const char* name = group_name(category.num)) names.append(names.empty() ? "" : ", ").append(name);
        MORVIK_LOG(INFO) << "\t* " << category.num << "* " << category.name;
    }
    if (names.empty() || write_result_file(names)) return true;
    MORVIK_LOG(ERROR) << "Could not write the result file " << platform::tool_result_file;
    return false;
}

}  // namespace morvik::tool
